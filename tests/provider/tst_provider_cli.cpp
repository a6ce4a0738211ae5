/*
 * Runs the built kelora-cli as a separate process and checks what a caller sees: exit code,
 * standard output and standard error. Input comes from files written to a temporary directory or
 * from a local fixture server that also plays the Xtream panel. cli() starts the program and
 * collects its output, and json() turns that output into a value the tests can index. Guide tests
 * pass the time with --now, so their results do not depend on the day they run.
 */
#include "provider_test_util.h"
#include "test_env.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// The two output streams are kept apart so that a test can show that an error went to one and left
// the other empty.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends, for at most 60 seconds. The arguments go to the process as a list
// without a shell, so characters such as # or & need no quoting.
Run cli(const QStringList& args) {
    QProcess p;
    // The neighbouring literals are joined by the compiler, with the u prefix and the _s suffix
    // applying to the result. KELORA_BUILD_DIR therefore has to be a string literal, not a
    // variable.
    p.start(u"" KELORA_BUILD_DIR "/kelora-cli"_s, args);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Text that does not parse gives an empty object and no failure here. The caller then reads
// missing values, such as 0 or an empty string, and its own comparison fails.
QJsonValue json(const QByteArray& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}
} // namespace

// The directory and the server live as long as the test object and are not reset between tests, so
// file names and routes are shared by the whole run.
class TestProviderCli : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    QTemporaryDir m_files;
    test::FixtureServer m_server{QString(), test::panelPlugin()};

    // Returns the full path for the command line. An existing file of that name is overwritten,
    // and the QFile closes on return, so the content is on disk before the program starts.
    QString write(const QString& name, const QByteArray& content) {
        const QString path = m_files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.isRunning()); }

    void m3uFromFileAndUrl() {
        const QByteArray text = "#EXTM3U\n#EXTINF:-1 tvg-id=\"a\" group-title=\"News\",A\nsub/a.ts\n"
                                "#EXTINF:-1,B\nhttp://cdn.test/b.ts\n";
        const QString file = write("list.m3u", text);
        const Run probe = cli({"m3u", file});
        QCOMPARE(probe.code, 0);
        // Compares the exact text, key order included, apart from the line end. The two categories
        // are News and Uncategorized, the latter for B.
        QCOMPARE(probe.out.trimmed(), QByteArray(R"({"channels":2,"categories":2})"));

        const Run entries = cli({"m3u", file, "--entries"});
        const QJsonObject parsed = json(entries.out).toObject();
        const QJsonObject first = parsed.value("entries").toArray().at(0).toObject();
        // With a local playlist, relative entries are resolved against the directory of the file
        // and become file URLs.
        QCOMPARE(first.value("url").toString(), QUrl::fromLocalFile(m_files.filePath("sub/a.ts")).toString());
        QCOMPARE(first.value("epg_channel_id").toString(), u"a"_s);
        // B has no logo, so the key is left out and not written as an empty string.
        QVERIFY(!parsed.value("entries").toArray().at(1).toObject().contains("stream_icon"));
        QCOMPARE(parsed.value("categories").toArray().at(0).toObject(),
                 (QJsonObject{{"category_name", "News"}, {"count", 1}}));

        // --base takes the place of the file's own location: sub/a.ts now lands beside the given
        // list.m3u.
        const Run based = cli({"m3u", file, "--entries", "--base", "http://lists.test/x/list.m3u"});
        QCOMPARE(json(based.out)["entries"][0]["url"].toString(), u"http://lists.test/x/sub/a.ts"_s);

        m_server.route({{"path", "/p/list.m3u"}, {"body", QString::fromUtf8(text)}});
        const Run remote = cli({"m3u", m_server.url("/p/list.m3u"), "--entries"});
        QCOMPARE(json(remote.out)["entries"][0]["url"].toString(), m_server.url("/p/sub/a.ts"));
    }

    // The rows hold fixed text, so a leading @ stands for a file in the temporary directory and a
    // leading # for a path on the server; the test replaces both before the call.
    void errorsGoToStderrAlone_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("no channels (carriage returns only)")
            << QStringList{"m3u", "@cr.m3u"} << QByteArray("Invalid M3U playlist: no channels found.");
        QTest::newRow("playlist status")
            << QStringList{"m3u", "#/missing.m3u"}
            << QByteArray("M3U playlist returned HTTP 404. Check the URL and try again.");
        QTest::newRow("malformed guide")
            << QStringList{"xmltv", "@bad.xml"} << QByteArray("Invalid XMLTV format");
        QTest::newRow("unreachable guide")
            << QStringList{"xmltv", "http://127.0.0.1:1/g.xml"}
            << QByteArray("Cannot reach EPG guide URL. Check the XMLTV link and try again.");
        QTest::newRow("wrong login") << QStringList{"xtream-info", "#", "alice", "wrong"}
                                     << QByteArray(
                                            "Invalid Xtream Codes credentials. Authentication failed.");
        // The account name is accepted in this case, and the message names the status, unlike the
        // row above where the login itself fails.
        QTest::newRow("expired") << QStringList{"xtream-info", "#", "expired", "s3cret"}
                                 << QByteArray("Xtream Codes account is not active. Status: Expired");
    }
    void errorsGoToStderrAlone() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, error);
        write("cr.m3u", "#EXTM3U\r#EXTINF:-1,A\rhttp://c/a\r");
        // The programme element is not closed before </tv>, which makes the XML malformed.
        write("bad.xml", "<tv><programme start=\"20240101000000\"></tv>");
        // Changes the fetched copy of the arguments in place: "#/missing.m3u" becomes the server's
        // address with that path, and "#" alone becomes the bare address.
        for (QString& a : args) {
            if (a.startsWith('@'))
                a = m_files.filePath(a.mid(1));
            else if (a.startsWith('#'))
                a = m_server.url(a.mid(1));
        }
        const Run r = cli(args);
        // A failure means exit code 1, nothing on standard output and exactly one line on standard
        // error, so a script can read the output without meeting an error text in it.
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(r.err, error + "\n");
    }

    void guideWithFixedClock() {
        const QString file =
            write("g.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>"
                           "<programme start=\"20240101113000 +0000\" stop=\"20240101123000 +0000\" "
                           "channel=\"c\"><title>Now</title><desc>d</desc></programme>"
                           "<programme start=\"20240101100000 +0000\" stop=\"20240101110000 +0000\" "
                           "channel=\"c\"><title>Over</title></programme></tv>");
        // 1704110400 is 2024-01-01 12:00 UTC. Now runs from 11:30 to 12:30 and is listed; Over
        // ended at 11:00 and is left out.
        const Run r = cli({"xmltv", file, "--now", "1704110400"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QByteArray(R"([{"channel_id":"c","start":1704108600,"stop":1704112200,)"
                                             R"("title":"Now","description":"d"}])"));
    }

    // Guides as real providers write them; the window is everything not ended unless --hours says.
    void guideWindows_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("titles");
        // Moment starts and stops at the same time and still has to be listed.
        QTest::newRow("--now 0 lists them all")
            << QStringList{"--now", "0"} << QStringList{"Zone", "Moment", "Day", "Later", "Colon"};
        // At noon UTC, Zone is just starting, since 13:00 BST is 12:00 UTC, and Day runs until
        // midnight. Moment was at 07:00 and Colon ended at 09:00, so both are gone. Later is four
        // days ahead and stays.
        QTest::newRow("not ended at noon, no 24-hour cut")
            << QStringList{"--now", "1717243200"} << QStringList{"Zone", "Day", "Later"};
        // Two hours from noon the window closes at 14:00, long before Later begins on 5 June.
        QTest::newRow("--hours limits the window")
            << QStringList{"--now", "1717243200", "--hours", "2"} << QStringList{"Zone", "Day"};
    }
    // The file mixes zone names, an offset with a colon, bare dates and times without seconds; a
    // stamp that was misread would move or lose its programme.
    void guideWindows() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, titles);
        // 2024-06-01 12:00 UTC is 1717243200.
        const QString file = write(
            "wild.xml",
            "<tv>"
            "<programme start=\"20240601130000 BST\" stop=\"20240601150000 BST\" channel=\"a\">"
            "<title>Zone</title></programme>"
            "<programme start=\"20240601090000 CEST\" stop=\"20240601090000 CEST\" channel=\"a\">"
            "<title>Moment</title></programme>"
            "<programme start=\"20240601\" stop=\"20240602\" channel=\"b\"><title>Day</title></programme>"
            "<programme start=\"202406051200\" stop=\"202406051300\" channel=\"b\">"
            "<title>Later</title></programme>"
            "<programme start=\"20240601100000 +02:00\" stop=\"20240601110000 +02:00\" channel=\"b\">"
            "<title>Colon</title></programme></tv>");
        const Run r = cli(QStringList{"xmltv", file} + options);
        QCOMPARE(r.code, 0);
        QStringList got;
        for (const QJsonValue& p : json(r.out).toArray())
            got << p["title"].toString();
        QCOMPARE(got, titles);
    }

    void xtreamAccountAndCatalogue() {
        const Run info = cli({"xtream-info", m_server.url("/"), "alice", "s3cret"});
        QCOMPARE(info.code, 0);
        QCOMPARE(json(info.out)["channels"].toInt(), 2);
        // The address is given without a path here and with a slash above; both forms must reach
        // the panel.
        const Run catalog = cli({"xtream-catalog", m_server.url(""), "alice", "s3cret"});
        QCOMPARE(catalog.code, 0);
        const QJsonObject c = json(catalog.out).toObject();
        // The output carries the progress reports along with the result, and the final one must be
        // "done" with the value 1.
        QCOMPARE(c.value("progress").toArray().size(), 9);
        QCOMPARE(c.value("progress").toArray().last().toObject(),
                 (QJsonObject{{"step", "done"}, {"progress", 1}}));
        // The section is summed up as counts and does not list its items.
        QCOMPARE(c.value("vod").toObject(), (QJsonObject{{"categories", 1}, {"items", 2}}));
    }
};

QTEST_GUILESS_MAIN(TestProviderCli)
#include "tst_provider_cli.moc"
