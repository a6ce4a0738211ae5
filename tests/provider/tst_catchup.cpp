#include "provider/catchup.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace kelora;

namespace {
// 2024-01-01 12:00:00 UTC
constexpr qint64 kNoon = 1704110400;
} // namespace

// Which past programmes a channel keeps, and the two timeshift addresses of one.
class TestCatchup : public QObject {
    Q_OBJECT
private slots:
    // Panels send the flag and the days as numbers or as text; the depth is capped at a week.
    void archiveDays_data() {
        QTest::addColumn<QJsonObject>("stream");
        QTest::addColumn<int>("days");
        QTest::newRow("numbers") << QJsonObject{{"tv_archive", 1}, {"tv_archive_duration", 3}} << 3;
        QTest::newRow("text") << QJsonObject{{"tv_archive", "1"}, {"tv_archive_duration", " 5 "}} << 5;
        QTest::newRow("beyond a week") << QJsonObject{{"tv_archive", 1}, {"tv_archive_duration", 14}} << 7;
        QTest::newRow("flag off") << QJsonObject{{"tv_archive", 0}, {"tv_archive_duration", 3}} << 0;
        QTest::newRow("no days") << QJsonObject{{"tv_archive", 1}} << 0;
        QTest::newRow("negative") << QJsonObject{{"tv_archive", 1}, {"tv_archive_duration", -2}} << 0;
    }
    void archiveDays() {
        QFETCH(QJsonObject, stream);
        QFETCH(int, days);
        QCOMPARE(catchup::archiveDays(stream), days);
    }

    void depthIsTheDeepestChannel() {
        QCOMPARE(
            catchup::depthDays({QJsonObject{{"tv_archive", 1}, {"tv_archive_duration", 2}}, QJsonObject{},
                                QJsonObject{{"tv_archive", 1}, {"tv_archive_duration", "4"}}}),
            4);
        QCOMPARE(catchup::depthDays({}), 0);
    }

    // Only programmes that have ended, and that began within the archive.
    void available_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("stop");
        QTest::addColumn<bool>("available");
        QTest::newRow("ended now") << kNoon - 3600 << kNoon << true;
        QTest::newRow("still running") << kNoon - 3600 << kNoon + 1 << false;
        QTest::newRow("began at the archive's edge") << kNoon - 2 * 86400 << kNoon - 2 * 86400 + 60 << true;
        QTest::newRow("began before it") << kNoon - 2 * 86400 - 1 << kNoon - 2 * 86400 + 60 << false;
        QTest::newRow("no length") << kNoon - 3600 << kNoon - 3600 << false;
    }
    void available() {
        QFETCH(qint64, start);
        QFETCH(qint64, stop);
        QFETCH(bool, available);
        const QJsonObject stream{{"tv_archive", 1}, {"tv_archive_duration", 2}};
        QCOMPARE(catchup::available(stream, start, stop, kNoon), available);
        QVERIFY(!catchup::available(QJsonObject{}, kNoon - 3600, kNoon, kNoon));
    }

    // The start in UTC, the length rounded up to whole minutes, credentials encoded; only Xtream
    // providers with credentials have the addresses.
    void timeshiftUrls() {
        ProviderRecord p;
        p.type = ProviderType::Xtream;
        p.url = u"http://panel.example:8080/"_s;
        p.username = u"a b"_s;
        p.password = u"p/w"_s;
        const auto urls = catchup::timeshiftUrls(p, u"stream_42"_s, kNoon - 5400, kNoon - 5400 + 3601);
        QCOMPARE(urls.primary,
                 u"http://panel.example:8080/timeshift/a%20b/p%2Fw/61/2024-01-01:10-30/42.ts"_s);
        QCOMPARE(urls.fallback,
                 u"http://panel.example:8080/streaming/timeshift.php?username=a+b&password=p%2Fw"
                 "&stream=42&start=2024-01-01%3A10-30&duration=61"_s);
        p.password.clear();
        QVERIFY(catchup::timeshiftUrls(p, u"42"_s, kNoon - 60, kNoon).primary.isEmpty());
        p.password = u"pw"_s;
        p.type = ProviderType::M3u;
        QVERIFY(catchup::timeshiftUrls(p, u"42"_s, kNoon - 60, kNoon).primary.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCatchup)
#include "tst_catchup.moc"
