#include "fixture_server.h"
#include "platform/version.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCliInvoke : public QObject {
    Q_OBJECT
    kelora::test::FixtureServer m_server;

    struct Run {
        int code;
        QString out, err;
    };
    Run cli(const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProcessEnvironment(env);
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

    // The player refuses what is no network stream, also when every entry of a remote playlist
    // is such an address; the command then ends with status 1 instead of waiting forever.
    void playEndsOnRefusedAddresses_data() {
        QTest::addColumn<QString>("path"); // empty: the address itself is refused
        QTest::addColumn<QString>("address");
        QTest::newRow("file address") << ""
                                      << "file:///etc/passwd";
        QTest::newRow("no scheme") << ""
                                   << "/etc/passwd";
        QTest::newRow("playlist of local files") << "/list.m3u"
                                                 << "file:///etc/passwd";
    }
    void playEndsOnRefusedAddresses() {
        QFETCH(QString, path);
        QFETCH(QString, address);
        QString url = address;
        if (!path.isEmpty()) {
            m_server.route(
                {{"path", path},
                 {"headers", QJsonObject{{"Content-Type", "audio/x-mpegurl"}}},
                 {"body", "#EXTM3U\n#EXTINF:-1,One\n" + address + "\n#EXTINF:-1,Two\n" + address + "\n"}});
            url = m_server.url(path);
        }
        const Run r = cli({"play", url, "--seconds", "0"});
        QCOMPARE(r.code, 1);
        QVERIFY2(!r.err.isEmpty(), qPrintable(r.out));
    }

    // A stream handed to the external player goes as a private playlist file: the address, which
    // holds the provider's login, is on no command line and on no terminal, with or without a
    // program to open it.
    void externalPlayerSeesNoCredentials() {
        const QString url = u"http://panel.test:8080/movie/USERNAME/SECRETPASS/42.mkv"_s;
        const QString args = u"{\"url\":\"%1\",\"title\":\"Film\"}"_s.arg(url);
        QTemporaryDir bin, out;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DESKTOP_LAUNCHER");
        env.insert("PATH", bin.path());
        Run r = cli({"invoke", "open_stream", args}, env);
        QCOMPARE(r.code, 1);
        QVERIFY2(!(r.out + r.err).contains("SECRETPASS"), qPrintable(r.err));

        // A handler that records what it was given.
        QFile opener(bin.path() + "/xdg-open");
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(u"#!/bin/sh\nf=\"${1#file://}\"\nstat -c %a \"$f\" > %1/mode\ncp \"$f\" %1/copy\n"
                     "printf %s \"$*\" > %1/args\n"_s.arg(out.path())
                         .toUtf8());
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("PATH", bin.path() + ":/usr/bin:/bin");
        r = cli({"invoke", "open_stream", args}, env);
        QCOMPARE(r.code, 0);
        QVERIFY2(!(r.out + r.err).contains("SECRETPASS"), qPrintable(r.err));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out.path() + "/args"), 20000);
        QFile given(out.path() + "/args"), mode(out.path() + "/mode"), copy(out.path() + "/copy");
        QVERIFY(given.open(QIODevice::ReadOnly) && mode.open(QIODevice::ReadOnly) &&
                copy.open(QIODevice::ReadOnly));
        const QString arg = QString::fromUtf8(given.readAll());
        QVERIFY2(!arg.contains("SECRETPASS") && arg.endsWith(".m3u"), qPrintable(arg));
        QCOMPARE(mode.readAll().trimmed(), QByteArray("600"));
        QCOMPARE(QString::fromUtf8(copy.readAll()), u"#EXTM3U\n#EXTINF:-1,Film\n"_s + url + u"\n"_s);
    }

    void externalPlayerTakesOnlyStreams_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("line break") << "http://a.test/x\n#EXTINF:-1,y\nfile:///etc/passwd";
        QTest::newRow("javascript") << "javascript:alert(1)";
    }
    void externalPlayerTakesOnlyStreams() {
        QFETCH(QString, url);
        const Run r = cli({"invoke", "open_stream", QJsonDocument(QJsonObject{{"url", url}}).toJson()});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, u"Not allowed to open this stream address"_s);
    }
};

QTEST_GUILESS_MAIN(TestCliInvoke)
#include "tst_cli_invoke.moc"
