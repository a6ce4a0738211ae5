#include "fixture_server.h"
#include "platform/version.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCliInvoke : public QObject {
    Q_OBJECT
    kelora::test::FixtureServer m_server;

    struct Run {
        int code;
        QString out, err;
    };
    Run cli(const QStringList& args) {
        QProcess p;
        p.start(u"" KELORA_BUILD_DIR "/kelora-cli"_s, args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }

private slots:
    void errorsAloneOnStderr_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing key") << QStringList{"invoke", "fetch_url", "{}"}
                                     << "command fetch_url missing required key url";
        QTest::newRow("unknown") << QStringList{"invoke", "resize_everything", "{}"}
                                 << "Command resize_everything not found";
        QTest::newRow("acl") << QStringList{"invoke", "window_set_resizable", "{\"resizable\":false}"}
                             << "Command window_set_resizable not allowed by ACL";
    }
    void errorsAloneOnStderr() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const Run r = cli(args);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, error);
        QVERIFY(r.out.isEmpty());
    }

    void version() {
        const Run r = cli({"--version"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, u"Kelora IPTV Player "_s + QLatin1String(kelora::app::version));
    }

    void fetchAndProbe() {
        QVERIFY(m_server.isRunning());
        m_server.route({{"path", "/missing"}, {"status", 404}});
        const QString url = m_server.url("/missing");
        Run r = cli({"invoke", "fetch_url", u"{\"url\":\"%1\"}"_s.arg(url)});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, "HTTP 404 Not Found from " + url);

        r = cli({"invoke", "probe_download_url", "{\"url\":\"http://tv.local/a.mp4\"}"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, u"{\"supported\":false,\"reason\":\"Local download hosts are not allowed\","
                        "\"contentLength\":null,\"contentType\":null,\"acceptsRanges\":false,"
                        "\"etag\":null,\"lastModified\":null}"_s);
    }
};

QTEST_GUILESS_MAIN(TestCliInvoke)
#include "tst_cli_invoke.moc"
