/*
 * Checks the download probe in three layers: the URL check alone, the reading of a status and
 * headers without any network, and whole probes against a local fixture server. The probes ask for
 * the fixture by name, because a URL that spells out its loopback address is refused before a
 * request is made. The one server is shared by the tests and reset before each of them, so request
 * counts and routes belong to a single test or data row. Outcomes fall into two kinds that the
 * tests keep apart: an ok result carrying a reason, and an error when no answer came.
 */
#include "downloads/download_probe.h"
#include "downloads/download_url.h"
#include "fixture_server.h"
#include "platform/json_writer.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;
// Lets the analyse table hold a header set as a column. The macro has to stand outside any
// namespace and ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(kelora::HttpHeaders)

namespace {
// Adds the pairs in list order, so a table row can give its headers as one inline expression.
HttpHeaders headers(const QList<QPair<QByteArray, QByteArray>>& list) {
    HttpHeaders h;
    for (const auto& [n, v] : list)
        h.add(n, v);
    return h;
}
} // namespace

class TestDownloadCheck : public QObject {
    Q_OBJECT
    test::FixtureServer m_server;

private slots:
    void initTestCase() {
        QVERIFY(m_server.isRunning());
        // Must be in the environment before the first probe; it is set once and stays for the
        // whole run.
        qputenv("KELORA_TEST_RESOLVE", m_server.resolveEntry().toUtf8());
    }
    // Qt Test runs this before every test function and every data row. Without it the counts of 0
    // and 2 requests asserted below would include earlier traffic.
    void init() { m_server.reset(); }

    // Each row gives the exact text of the refusal, so a URL refused for the wrong cause fails as
    // well.
    void urlCheck_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason"); // empty = allowed
        const QString invalid = "Invalid download URL", scheme = "Only http/https download URLs are allowed",
                      local = "Local download hosts are not allowed",
                      priv = "Local/private download addresses are not allowed";
        QTest::newRow("public") << "https://cdn.example.com/a.mp4"
                                << "";
        // A bare path has no scheme either, but it is expected to be reported as invalid and not
        // as a scheme problem.
        QTest::newRow("relative") << "/movie.mp4" << invalid;
        QTest::newRow("garbage") << "not a url" << invalid;
        QTest::newRow("ftp") << "ftp://example.com/a.mp4" << scheme;
        QTest::newRow("file") << "file:///etc/passwd" << scheme;
        // Host names are compared without regard to case, and the port plays no part.
        QTest::newRow("localhost") << "http://LOCALHOST:8080/a" << local;
        QTest::newRow("sub.localhost") << "http://x.localhost/a" << local;
        QTest::newRow(".local") << "http://nas.local/a.mkv" << local;
        QTest::newRow("loopback") << "http://127.0.0.1/a" << priv;
        QTest::newRow("loopback short") << "http://127.1/a" << priv;
        QTest::newRow("loopback decimal") << "http://2130706433/a" << priv;
        QTest::newRow("loopback hex") << "http://0x7f000001/a" << priv;
        QTest::newRow("private 192.168") << "http://192.168.1.10/a" << priv;
        QTest::newRow("private 10") << "http://10.1.2.3/a" << priv;
        QTest::newRow("private 172.31") << "http://172.31.255.1/a" << priv;
        QTest::newRow("public 172.32") << "http://172.32.0.1/a"
                                       << "";
        QTest::newRow("link local") << "http://169.254.1.1/a" << priv;
        QTest::newRow("multicast") << "http://239.1.1.1/a" << priv;
        QTest::newRow("broadcast") << "http://255.255.255.255/a" << priv;
        QTest::newRow("zero") << "http://0.0.0.0/a" << priv;
        QTest::newRow("documentation") << "http://203.0.113.9/a" << priv;
        QTest::newRow("cgnat passes") << "http://100.64.1.1/a"
                                      << "";
        QTest::newRow("v6 loopback") << "http://[::1]:8080/a" << priv;
        QTest::newRow("v6 unspecified") << "http://[::]/a" << priv;
        QTest::newRow("v6 ula") << "http://[fd00::1]/a" << priv;
        QTest::newRow("v6 link local") << "http://[fe80::1]/a" << priv;
        QTest::newRow("v6 doc") << "http://[2001:db8::1]/a" << priv;
        QTest::newRow("v6 mapped loopback") << "http://[::ffff:127.0.0.1]/a" << priv;
        QTest::newRow("v6 mapped loopback hex") << "http://[::ffff:7f00:1]/a" << priv;
        QTest::newRow("v6 mapped loopback long") << "http://[0:0:0:0:0:ffff:7f00:1]/a" << priv;
        QTest::newRow("v6 mapped private") << "http://[::ffff:192.168.0.1]/a" << priv;
        // The mapped form is no reason for refusal in itself; the embedded address decides.
        QTest::newRow("v6 mapped public passes") << "http://[::ffff:8.8.8.8]/a"
                                                 << "";
        // A trailing dot names the same host, so the local names must be recognised with it, while
        // a public name keeps passing.
        QTest::newRow("localhost dot") << "http://localhost./a" << local;
        QTest::newRow("sub.localhost dot") << "http://foo.localhost./a" << local;
        QTest::newRow(".local dot") << "http://nas.local./a" << local;
        QTest::newRow("public dot passes") << "http://cdn.example.com./a"
                                           << "";
        QTest::newRow("v6 public") << "http://[2606:4700::1]/a"
                                   << "";
    }
    void urlCheck() {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        const Status allowed = validateDownloadUrl(url);
        // Folds both outcomes into one string: error() is read only on a refusal, and an allowed
        // URL compares as empty.
        QCOMPARE(allowed ? QString() : allowed.error(), reason);
    }

    void analyse_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<HttpHeaders>("hdrs");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("length"); // -1 = null
        QTest::addColumn<bool>("ranges");
        const QString hls = "HLS playlist URLs are not downloadable", missing = "Missing content length";
        QTest::newRow("plain 200") << "http://h/a.mp4" << 200
                                   << headers({{"Content-Length", "1000"}, {"Accept-Ranges", "Bytes"}})
                                   << true << "" << 1000LL << true;
        // In a 206 answer Content-Length counts just the part sent, here 1 byte, so the 5000 after
        // the slash is the size of the file. The status alone proves range support, without
        // Accept-Ranges.
        QTest::newRow("206 range total wins")
            << "http://h/a" << 206 << headers({{"Content-Range", "bytes 0-0/5000"}, {"Content-Length", "1"}})
            << true << "" << 5000LL << true;
        // A star means the total is unknown, and the length falls back to Content-Length.
        QTest::newRow("206 star total")
            << "http://h/a" << 206 << headers({{"Content-Range", "bytes 0-0/*"}, {"Content-Length", "1"}})
            << true << "" << 1LL << true;
        // With no Content-Length the total of Content-Range is used even on a 200, and a leading
        // plus sign is accepted. Ranges stay false because neither the status nor a header
        // promises them.
        QTest::newRow("200 range fallback")
            << "http://h/a" << 200 << headers({{"Content-Range", "bytes 0-9/+77"}}) << true << "" << 77LL
            << false;
        // An explicit "none" outweighs the 206 status.
        QTest::newRow("accept none") << "http://h/a" << 206
                                     << headers({{"Content-Range", "bytes 0-0/9"}, {"Accept-Ranges", "none"}})
                                     << true << "" << 9LL << false;
        QTest::newRow("empty accept")
            << "http://h/a" << 200 << headers({{"Content-Length", "9"}, {"Accept-Ranges", ""}}) << true << ""
            << 9LL << false;
        // Zero is kept as the length yet makes the file unsupported; the negative value of the
        // next row is dropped to null. Both give the same reason.
        QTest::newRow("zero length") << "http://h/a" << 200 << headers({{"Content-Length", "0"}}) << false
                                     << missing << 0LL << false;
        QTest::newRow("bad length") << "http://h/a" << 200 << headers({{"Content-Length", "-5"}}) << false
                                    << missing << -1LL << false;
        // The playlist mark in the URL is found in any case and ahead of a query, and it outweighs
        // a video content type. The length is still reported.
        QTest::newRow("m3u8 in url") << "http://h/live/A.M3U8?token=1" << 200
                                     << headers({{"Content-Type", "video/mp4"}, {"Content-Length", "10"}})
                                     << false << hls << 10LL << false;
        // The length is missing here too, but the playlist reason is the one given.
        QTest::newRow("mpegurl type")
            << "http://h/x" << 200 << headers({{"Content-Type", "application/vnd.apple.mpegurl"}}) << false
            << hls << -1LL << false;
        // A value with a stray control byte is dropped whole and not read as 12.
        QTest::newRow("unreadable length ignored")
            << "http://h/a" << 200 << headers({{"Content-Length", "12\x01"}}) << false << missing << -1LL
            << false;
    }
    void analyse() {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(HttpHeaders, hdrs);
        QFETCH(bool, supported);
        QFETCH(QString, reason);
        QFETCH(qint64, length);
        QFETCH(bool, ranges);
        const DownloadProbeResult r = analyseHeaders(url, status, hdrs);
        QCOMPARE(r.supported, supported);
        QCOMPARE(r.reason.value_or(QString()), reason);
        // A null length becomes -1, which keeps it distinct from a real length of 0.
        QCOMPARE(r.contentLength ? static_cast<qint64>(*r.contentLength) : -1LL, length);
        QCOMPARE(r.acceptsRanges, ranges);
    }

    // The URL carries the fixture's real port, so a request sent in spite of the refusal would
    // show in the log. The refusal is an ok result with a reason and no header values, not an
    // error.
    void rejectedUrlSendsNothing() {
        const auto r = probeDownload("http://127.0.0.1:" + QString::number(m_server.port()) + "/a.mp4");
        QVERIFY(r.isOk());
        QCOMPARE(r.value().reason.value_or(QString()), u"Local/private download addresses are not allowed"_s);
        QVERIFY(!r.value().contentLength && !r.value().contentType && !r.value().etag);
        QCOMPARE(m_server.requests().size(), 0);
    }

    // HEAD is answered with 405, so the probe must ask again with a GET for the first byte. The
    // length of 5000 is that of the whole file, not of the single byte requested.
    void headFallsBackToRangedGet() {
        m_server.route({{"path", "/movie.mkv"}, {"method", "HEAD"}, {"status", 405}});
        m_server.route({{"path", "/movie.mkv"},
                        {"method", "GET"},
                        {"body", QString(5000, 'x')},
                        {"ranges", true},
                        {"etag", "\"v1\""}});
        const auto r = probeDownload(m_server.namedUrl("/movie.mkv"));
        QVERIFY(r.isOk());
        QVERIFY(r.value().supported);
        QCOMPARE(*r.value().contentLength, 5000ULL);
        QVERIFY(r.value().acceptsRanges);
        QCOMPARE(*r.value().etag, u"\"v1\""_s);
        const QJsonArray log = m_server.requests();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(1)["headers"]["Range"].toString(), u"bytes=0-0"_s);
        QCOMPARE(log.at(0)["headers"]["User-Agent"].toString(), u"Mozilla/5.0 (compatible; Kelora/1.0)"_s);
    }

    void probeOutcomes_data() {
        QTest::addColumn<QJsonObject>("headRoute");
        QTest::addColumn<QJsonObject>("getRoute");
        QTest::addColumn<QString>("reason");
        // Neither the HEAD nor the GET offers a usable length, so the second answer doesn't rescue
        // the first.
        QTest::newRow("zero length twice")
            << QJsonObject{{"path", "/f"},
                           {"method", "HEAD"},
                           {"headers", QJsonObject{{"Content-Length", "0"}}}}
            << QJsonObject{{"path", "/f"}, {"method", "GET"}, {"body", ""}} << "Missing content length";
        // A failed HEAD isn't final; the reason names the status of the GET that followed.
        QTest::newRow("ranged get forbidden")
            << QJsonObject{{"path", "/f"}, {"method", "HEAD"}, {"status", 500}}
            << QJsonObject{{"path", "/f"}, {"method", "GET"}, {"status", 403}} << "HTTP 403 Forbidden";
        // The GET route would answer 500, so the expected reason shows that the content type from
        // HEAD settles the outcome.
        QTest::newRow("hls by head") << QJsonObject{{"path", "/f"},
                                                    {"method", "HEAD"},
                                                    {"headers",
                                                     QJsonObject{{"Content-Type", "audio/mpegurl"}}}}
                                     << QJsonObject{{"path", "/f"}, {"method", "GET"}, {"status", 500}}
                                     << "HLS playlist URLs are not downloadable";
    }
    void probeOutcomes() {
        QFETCH(QJsonObject, headRoute);
        QFETCH(QJsonObject, getRoute);
        QFETCH(QString, reason);
        m_server.route(headRoute);
        m_server.route(getRoute);
        const auto r = probeDownload(m_server.namedUrl("/f"));
        QVERIFY2(r.isOk(), qPrintable(r.error()));
        QVERIFY(!r.value().supported);
        QCOMPARE(r.value().reason.value_or(QString()), reason);
    }

    // Every redirect target passes the same check as the first URL, before it is requested.
    void redirectTargetsAreChecked_data() {
        QTest::addColumn<QString>("target"); // %1 = the fixture's port
        QTest::addColumn<QString>("reason"); // empty = followed
        const QString priv = "Local/private download addresses are not allowed";
        // The refused targets with a port lead back to this same fixture, so a redirect followed
        // by mistake would be logged.
        QTest::newRow("loopback") << "http://127.0.0.1:%1/secret.bin" << priv;
        QTest::newRow("mapped loopback") << "http://[::ffff:127.0.0.1]:%1/secret.bin" << priv;
        QTest::newRow("localhost dot") << "http://localhost.:%1/secret.bin"
                                       << "Local download hosts are not allowed";
        QTest::newRow("other scheme") << "file:///etc/passwd"
                                      << "Only http/https download URLs are allowed";
        QTest::newRow("public name") << "http://media.test:%1/secret.bin"
                                     << "";
        QTest::newRow("relative, same host") << "/secret.bin"
                                             << "";
    }
    void redirectTargetsAreChecked() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        // QString::arg warns when the text has no place marker, as in the file and relative rows.
        if (target.contains("%1"))
            target = target.arg(m_server.port());
        m_server.route({{"path", "/r"}, {"redirect", target}});
        m_server.route({{"path", "/secret.bin"}, {"body", "loopback only"}});
        const auto r = probeDownload(m_server.namedUrl("/r"));
        QVERIFY2(r.isOk(), qPrintable(r.error()));
        QCOMPARE(r.value().reason.value_or(QString()), reason);
        bool reached = false;
        for (const QJsonValue& logged : m_server.requests())
            reached = reached || logged["path"].toString() == "/secret.bin";
        // Holds in both directions: an allowed target must have been requested and a refused one
        // must not.
        QCOMPARE(reached, reason.isEmpty());
    }

    // No HTTP answer arrives, unlike the 403 case above, so the result is an error. Just the
    // prefix is compared, since the rest depends on the transport's message.
    void transportFailureIsAnError() {
        const auto r = probeDownload("http://media.test:1/x.mp4");
        QVERIFY(!r.isOk());
        QVERIFY(r.error().startsWith("Failed to probe download URL: "));
    }

    void resultKeyOrder() {
        DownloadProbeResult r;
        r.supported = true;
        r.contentLength = 3;
        // Compares the bytes, so the order of keys counts, and unset values must appear as null
        // instead of being left out.
        QCOMPARE(json::write(r.toJson(), {DownloadProbeResult::keyOrder}),
                 QByteArray(R"({"supported":true,"reason":null,"contentLength":3,"contentType":null,)"
                            R"("acceptsRanges":false,"etag":null,"lastModified":null})"));
    }
};

QTEST_GUILESS_MAIN(TestDownloadCheck)
#include "tst_download_check.moc"
