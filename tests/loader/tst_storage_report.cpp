/*
 * Checks how byte counts become text and which messages a storage report logs. The size cases
 * compare strings directly. The report cases swap in a message handler that collects each log line
 * in one shared list, run the report, put the former handler back and compare the list, which each
 * of them empties first.
 */
#include "loader/storage_report.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
QStringList captured;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg) {
    captured << msg;
}
} // namespace

class TestStorageReport : public QObject {
    Q_OBJECT
private slots:
    void sizes_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << quint64(1023) << "1023 B";
        QTest::newRow("one KB") << quint64(1024) << "1.0 KB";
        QTest::newRow("1.5 MB") << quint64(1024 * 1024 * 3 / 2) << "1.5 MB";
        // The cast on the first factor makes the whole product 64-bit: the result, 2147483648, is
        // one more than a 32-bit int can hold.
        QTest::newRow("2 GB") << quint64(2) * 1024 * 1024 * 1024 << "2.00 GB";
        QTest::newRow("zero") << quint64(0) << "0 B";
    }
    void sizes() {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatStorageSize(bytes), text);
    }

    void warnsAboveEightyPercent_data() {
        QTest::addColumn<quint64>("usage");
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("warns");
        QTest::newRow("80 %") << quint64(800) << 80 << false;
        // 805 of 1000 is 80.5 %, reported as 81 and above the limit, while exactly 80 stays quiet.
        QTest::newRow("80.5 % rounds up") << quint64(805) << 81 << true;
        QTest::newRow("81 %") << quint64(810) << 81 << true;
    }
    void warnsAboveEightyPercent() {
        QFETCH(quint64, usage);
        QFETCH(int, percent);
        QFETCH(bool, warns);
        captured.clear();
        const auto previous = qInstallMessageHandler(capture);
        const auto report = reportStorage(usage, 1000, "provider-data");
        // The former handler returns before the checks, because a failing check leaves the
        // function at once and would skip this call.
        qInstallMessageHandler(previous);
        QVERIFY(report);
        QCOMPARE(report->percent, percent);
        QCOMPARE(captured.first(), u"[provider-data] Storage: %1 B / 1000 B (%2%)"_s.arg(usage).arg(percent));
        QCOMPARE(captured.size(), warns ? 2 : 1);
        if (warns)
            QCOMPARE(captured.last(),
                     u"[provider-data] ⚠ Storage usage high (%1%). Consider clearing old playlists."_s.arg(
                         percent));
    }

    void unavailableEstimate() {
        captured.clear();
        const auto previous = qInstallMessageHandler(capture);
        QVERIFY(!reportStorage(0, 1000, "storage"));
        qInstallMessageHandler(previous);
        QCOMPARE(captured, QStringList{"[storage] Storage estimate API unavailable"});
    }
};

QTEST_GUILESS_MAIN(TestStorageReport)
#include "tst_storage_report.moc"
