#include "platform/diagnostics.h"

#include <QTest>

using namespace kelora;

namespace {
QStringList captured;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg) {
    captured.append(msg);
}
} // namespace

class TestDiagnostics : public QObject {
    Q_OBJECT
private slots:
    void noSecretReachesALogLine_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("xtream live") << "failed http://srv.example:8080/live/alice/S3cr3tPw/1234.m3u8";
        QTest::newRow("xtream movie") << "GET https://srv.example/movie/alice/S3cr3tPw/55.mkv failed";
        QTest::newRow("api query")
            << "http://srv.example/player_api.php?username=alice&password=S3cr3tPw&action=x";
        QTest::newRow("proxy auth")
            << "http://proxy.example/proxy/stream?url=http%3A%2F%2Fa%2Fb&_auth=S3cr3tPw";
        QTest::newRow("encoded xtream")
            << "http://proxy.example/proxy/m3u8?url=http%3A%2F%2Fsrv%2Flive%2Falice%2FS3cr3tPw%2F1.m3u8";
        QTest::newRow("encoded query")
            << "url=http%3A%2F%2Fsrv%2Fget.php%3Fusername%3Dalice%26password%3DS3cr3tPw";
        QTest::newRow("user info") << "fetch of http://alice:S3cr3tPw@srv.example/list.m3u";
        QTest::newRow("basic token") << "Authorization: Basic S3cr3tPw==";
        QTest::newRow("bearer token") << "header Bearer S3cr3tPw.abc.def";
        QTest::newRow("catch-up path")
            << "http://srv.example/timeshift/alice/S3cr3tPw/60/2026-01-04:19-00/3.ts";
        QTest::newRow("catch-up query")
            << "http://srv.example/streaming/timeshift.php?username=alice&password="
               "S3cr3tPw&stream=3&start=2026-01-04%3A19-00&duration=60";
        QTest::newRow("json password") << R"(body {"identity":"a@b.c","password":"S3cr3tPw"})";
    }
    void noSecretReachesALogLine() {
        QFETCH(QString, line);
        captured.clear();
        const auto previous = qInstallMessageHandler(capture);
        diag::warn("epg", line);
        diag::error("provider-data", line);
        qInstallMessageHandler(previous);
        QCOMPARE(captured.size(), 2);
        QVERIFY(captured.at(0).startsWith("[epg] "));
        QVERIFY(captured.at(1).startsWith("[provider-data] "));
        for (const QString& c : captured) {
            QVERIFY2(!c.contains("S3cr3tPw"), qPrintable(c));
            QVERIFY2(!c.contains("alice"), qPrintable(c));
        }
    }

    void ordinaryTextIsKept() {
        const QString text = "[epg] loaded 120 programmes from http://guide.example/epg.xml?day=1";
        QCOMPARE(redact(text), text);
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
