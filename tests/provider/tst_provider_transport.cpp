/*
 * These tests drive the URL builders and network calls that sit between a provider record and its
 * panel, playlist or guide server. Most slots are table-driven pairs: a _data slot fills rows, and
 * the slot of the same name runs once per row. The pure functions take the proxy as an argument,
 * while the fetch slots read it from the shared m_settings, which initTestCase registers and init
 * clears. Real requests go to m_server, which plays the panel and the proxy at once and logs what
 * reached it. The flag set by setDesktopHostForTesting chooses between the two network paths, so
 * it has to return to true after each test.
 */
#include "host/http_client.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "provider/stream_urls.h"
#include "provider/xmltv.h"
#include "provider/xtream_client.h"
#include "provider_test_util.h"
#include "test_env.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// The fixed credentials make the Basic token of each configuration built here equal to kToken.
// Changing one of them means changing kToken as well.
ProxyConfig proxyAt(const QString& url) {
    return ProxyConfig{url, u"pu"_s, u"pw"_s};
}
const QString kToken = u"cHU6cHc="_s; // base64("pu:pw")

// The default credentials appear in the expected addresses as the path part /u/p/. An empty
// password is the way a row asks for a provider that cannot form panel URLs.
ProviderRecord xtream(const QString& url, const QString& user = "u", const QString& pass = "p") {
    ProviderRecord r;
    r.type = ProviderType::Xtream;
    r.url = url;
    r.username = user;
    r.password = pass;
    return r;
}
// The record carries no credentials, so a playback URL can only come from the channel, movie or
// episode itself.
ProviderRecord m3u() {
    ProviderRecord r;
    r.type = ProviderType::M3u;
    r.url = "http://lists.test/list.m3u";
    return r;
}
} // namespace

// QTest can carry a type in a data column only when it is a known metatype. The macro specialises
// a Qt template, so it has to stand at global scope, outside the unnamed namespace, and before the
// first addColumn<ProviderRecord>.
Q_DECLARE_METATYPE(kelora::ProviderRecord)

class TestProviderTransport : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    // Built from the path of m_data, so it must stay declared after it: members are constructed in
    // this order and destroyed in reverse, which keeps the directory in place as long as the
    // settings exist.
    Settings m_settings{m_data.path()};
    test::FixtureServer m_server{QString(), test::panelPlugin()};

    // The fixture proxy under another name than the panel, so panel URLs are not taken for proxy URLs.
    QString proxyBase() const { return u"http://localhost:%1"_s.arg(m_server.port()); }

private slots:
    void initTestCase() {
        QVERIFY(m_server.isRunning());
        // Functions that are given no proxy look it up through this pointer. Without the call,
        // readProxyConfig and the fetches would not see what configureProxy writes to m_settings.
        setProxySettings(&m_settings);
    }
    // Runs before each test and each data row, so no route, logged request or proxy setting
    // carries over. Tests that index into requests() depend on the log starting empty.
    void init() {
        m_server.reset();
        test::clearProxy(m_settings);
        detail::setDesktopHostForTesting(true);
    }
    // A failed QCOMPARE returns from its slot at once, so a slot cannot be relied on to put the
    // flag back itself. This runs after a failure too.
    void cleanup() { detail::setDesktopHostForTesting(true); }

    void normalizesServerAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("base");
        // An address without a scheme gets https, not http, and keeps its port. The http rows
        // below show that a typed http is left alone.
        QTest::newRow("host:port, no scheme, slash") << "panel.test:8080/"
                                                     << "https://panel.test:8080";
        QTest::newRow("path and query dropped") << "http://panel.test:25461/c/get.php?x=1"
                                                << "http://panel.test:25461";
        QTest::newRow("blanks and many slashes") << "  http://panel.test///  "
                                                 << "http://panel.test";
        QTest::newRow("https kept") << "https://panel.test/"
                                    << "https://panel.test";
        QTest::newRow("upper-case scheme is not a scheme") << "HTTP://panel.test"
                                                           << "https://HTTP:";
    }
    void normalizesServerAddress() {
        QFETCH(QString, typed);
        QFETCH(QString, base);
        QCOMPARE(normalizeServerUrl(typed), base);
    }

    // encodeURIComponent's output, as the proxy and the panels decode it.
    void encodesLikeTheBrowser_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // The marks ~*'()! stay as they are, while é becomes its two UTF-8 bytes, C3 A9, each
        // written as its own percent group.
        QTest::newRow("marks kept, reserved encoded") << "a b&c/é~*'()!?=%"
                                                      << "a%20b%26c%2F%C3%A9~*'()!%3F%3D%25";
        QTest::newRow("unreserved") << "AZaz09-_.~"
                                    << "AZaz09-_.~";
        QTest::newRow("URL") << "http://u:p@h:8/a;b?c=d#e+f"
                             << "http%3A%2F%2Fu%3Ap%40h%3A8%2Fa%3Bb%3Fc%3Dd%23e%2Bf";
        QTest::newRow("quotes, brackets, controls") << "\"<>[]{}|\\^`$,\t\n"
                                                    << "%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60%24%2C%09%0A";
        // The second character takes two UTF-16 units in a QString. Both have to be joined before
        // encoding, or the result would not be the four bytes F0 9F 98 80.
        QTest::newRow("three and four bytes")
            << QString::fromUtf8("€\xF0\x9F\x98\x80") << "%E2%82%AC%F0%9F%98%80";
        // Half of a surrogate pair has no UTF-8 form. It turns into a question mark, which is then
        // encoded as %3F, so the function still returns text.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << "%3F";
        QTest::newRow("empty") << ""
                               << "";
    }
    void encodesLikeTheBrowser() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(encodeUriComponent(text), encoded);
    }

    void formEncodes() {
        // Form encoding differs from encodeUriComponent in two ways seen here: a blank becomes a
        // plus, and ~ is encoded as %7E. The star stays plain in both. Pairs keep the order in
        // which they were given.
        QCOMPARE(formEncode({{"username", "a b+c"}, {"password", "p@ss/é*~"}, {"action", "get_series"}}),
                 u"username=a+b%2Bc&password=p%40ss%2F%C3%A9*%7E&action=get_series"_s);
    }

    void proxiesApiRequests_data() {
        QTest::addColumn<bool>("withProxy");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxied"); // empty: not proxied
        const QString plain = "http://panel.test/player_api.php?username=u&password=p";
        QTest::newRow("no proxy") << false << plain << "";
        // The whole panel address, query included, is encoded into the url parameter. Its own &
        // and = would otherwise read as parameters of the proxy request.
        QTest::newRow("plain http") << true << plain
                                    << "http://proxy.test/proxy/fetch?url=" + encodeUriComponent(plain);
        QTest::newRow("https never") << true << "https://panel.test/player_api.php"
                                     << "";
        // An address that already starts with the proxy's base is left alone, since wrapping it
        // again would make the proxy fetch from itself.
        QTest::newRow("already the proxy") << true << "http://proxy.test/proxy/fetch?url=x"
                                           << "";
        // The route depends on more than the file ending: mpegurl in the query also selects
        // /proxy/m3u8, although the path ends in .php.
        QTest::newRow("mpegurl in the query")
            << true << "http://panel.test/get.php?type=mpegurl"
            << "http://proxy.test/proxy/m3u8?url=http%3A%2F%2Fpanel.test%2Fget.php%"
               "3Ftype%3Dmpegurl";
        QTest::newRow("hls playlist") << true << "http://cdn.test/a.m3u8"
                                      << "http://proxy.test/proxy/m3u8?url=http%3A%2F%2Fcdn.test%2Fa.m3u8";
    }
    void proxiesApiRequests() {
        QFETCH(bool, withProxy);
        QFETCH(QString, url);
        QFETCH(QString, proxied);
        const auto config = withProxy ? std::optional(proxyAt("http://proxy.test")) : std::nullopt;
        const auto r = proxiedRequest(config, url);
        // There are three outcomes: an error, a success holding nothing (send the request
        // directly) and a success holding a proxied request. The two kinds of success are told
        // apart in the next check.
        QVERIFY(r.isOk());
        QCOMPARE(r.value().has_value(), !proxied.isEmpty());
        if (r.value()) {
            QCOMPARE(r.value()->url, proxied);
            QCOMPARE(r.value()->encodedAuth, kToken);
            QCOMPARE(r.value()->auth, "Basic " + kToken);
        }
    }

    void credentialsBeyondOneByte() {
        ProxyConfig config = proxyAt("http://proxy.test");
        // Cyrillic letters lie above U+00FF and cannot be written as one byte each, so no Basic
        // token can be made from this password.
        config.password = u"пароль"_s;
        // API requests fail, playback stays direct
        QVERIFY(!proxiedRequest(config, "http://panel.test/x").isOk());
        // This function returns a plain string and has no way to report the missing token, so it
        // hands back the address it was given.
        QCOMPARE(proxyStreamUrl(config, "http://panel.test/live/a/b/1.m3u8"),
                 u"http://panel.test/live/a/b/1.m3u8"_s);
        config.password = u"pässwörd"_s; // Latin-1 still fits
        QVERIFY(proxiedRequest(config, "http://panel.test/x").value().has_value());
    }

    void playbackUrls_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withProxy");
        QTest::addColumn<ProviderRecord>("provider");
        // The list is read by kind. Live rows give the channel id and channel URL, movie rows the
        // id, own URL and file extension, and episode rows the id, extension and direct source.
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("expected");
        // The encoded token ends in %3D, which QString::arg could take for place marker 3. One arg
        // call is fine because it fills only the lowest marker, %1; a second call on the result
        // would damage the text.
        const QString wrapped = "http://proxy.test/proxy/m3u8?url=%1&_auth=" + encodeUriComponent(kToken);
        // The channel id "stream_123" loses its prefix and the server address its last slash,
        // which gives /live/u/p/123.m3u8 without a double slash.
        QTest::newRow("live xtream, slash removed")
            << "live" << false << xtream("http://panel.test:8080/") << QStringList{"stream_123", ""}
            << "http://panel.test:8080/live/u/p/123.m3u8";
        QTest::newRow("live xtream proxied")
            << "live" << true << xtream("http://panel.test:8080/") << QStringList{"stream_123", ""}
            << wrapped.arg(encodeUriComponent("http://panel.test:8080/live/u/p/123.m3u8"));
        QTest::newRow("live xtream https not proxied")
            << "live" << true << xtream("https://panel.test") << QStringList{"stream_7", ""}
            << "https://panel.test/live/u/p/7.m3u8";
        // Playback keeps the path /base, unlike normalizeServerUrl, which drops it. The slash in
        // the password has to become %2F, or it would split the password into two path parts. The
        // id has no stream_ prefix and is used as it is.
        QTest::newRow("live xtream keeps path, encodes credentials")
            << "live" << false << xtream("http://panel.test/base//", "a b", "p/w") << QStringList{"9", ""}
            << "http://panel.test/base/live/a%20b/p%2Fw/9.m3u8";
        // The channel URL is filled in on purpose: an Xtream provider without a password gives no
        // live URL at all and does not fall back to it.
        QTest::newRow("live xtream without password")
            << "live" << false << xtream("http://panel.test", "u", "")
            << QStringList{"stream_1", "http://x.test/1"} << "";
        // An address ending in .ts takes /proxy/stream rather than /proxy/m3u8. The token travels
        // in the _auth parameter here, where API requests carry it in a header.
        QTest::newRow("live m3u channel url")
            << "live" << true << m3u() << QStringList{"stream_1", "http://cdn.test/1.ts"}
            << "http://proxy.test/proxy/stream?url=http%3A%2F%2Fcdn.test%2F1.ts&_auth=" +
                   encodeUriComponent(kToken);
        QTest::newRow("live m3u without url")
            << "live" << false << m3u() << QStringList{"stream_1", ""} << "";
        QTest::newRow("movie capitals lowered")
            << "movie" << false << xtream("http://panel.test") << QStringList{"55", "", "MKV"}
            << "http://panel.test/movie/u/p/55.mkv";
        QTest::newRow("movie default mp4")
            << "movie" << false << xtream("http://panel.test") << QStringList{"55", "", ""}
            << "http://panel.test/movie/u/p/55.mp4";
        QTest::newRow("movie proxied stream route")
            << "movie" << true << xtream("http://panel.test") << QStringList{"55", "", "mp4"}
            << "http://proxy.test/proxy/stream?url=" +
                   encodeUriComponent("http://panel.test/movie/u/p/55.mp4") +
                   "&_auth=" + encodeUriComponent(kToken);
        // The proxy is on in this row, yet the movie's own URL comes back unchanged. Live channels
        // of the same provider type are wrapped, so the two must not be merged.
        QTest::newRow("movie m3u own url never proxied")
            << "movie" << true << m3u() << QStringList{"1", "http://cdn.test/film.mp4", ""}
            << "http://cdn.test/film.mp4";
        QTest::newRow("movie m3u without url") << "movie" << false << m3u() << QStringList{"1", "", ""} << "";
        QTest::newRow("episode xtream")
            << "episode" << false << xtream("http://panel.test/") << QStringList{"3011", "mkv", ""}
            << "http://panel.test/series/u/p/3011.mkv";
        // Without panel credentials the episode falls back to its direct source, and that address
        // is not wrapped even though a proxy is set.
        QTest::newRow("episode without password uses direct source")
            << "episode" << true << xtream("http://panel.test", "u", "")
            << QStringList{"3011", "mkv", "http://cdn.test/e.mkv"} << "http://cdn.test/e.mkv";
        QTest::newRow("episode without password or source")
            << "episode" << false << xtream("http://panel.test", "u", "") << QStringList{"3011", "mkv", ""}
            << "";
        QTest::newRow("episode m3u direct source")
            << "episode" << true << m3u() << QStringList{"1", "mp4", "http://cdn.test/e.mp4"}
            << "http://cdn.test/e.mp4";
    }
    void playbackUrls() {
        QFETCH(QString, kind);
        QFETCH(bool, withProxy);
        QFETCH(ProviderRecord, provider);
        QFETCH(QStringList, input);
        QFETCH(QString, expected);
        const auto proxy = withProxy ? std::optional(proxyAt("http://proxy.test")) : std::nullopt;
        QString url;
        if (kind == "live")
            url = liveStreamUrl(provider, input[0], input[1], proxy);
        else if (kind == "movie")
            url = movieStreamUrl(provider, MovieRef{input[0], input[1], input[2]}, proxy);
        else
            url = episodeStreamUrl(provider, EpisodeRef{input[0], input[1], input[2]}, proxy);
        QCOMPARE(url, expected);
        // Direct results are legal with a proxy set, so the check applies only to addresses on the
        // proxy host.
        if (withProxy && url.startsWith("http://proxy.test"))
            QVERIFY(url.contains("/proxy/"));
    }

    // A movie's cached record names its fields as the panel does.
    void movieRefFromRecord() {
        // The panel may send stream_id as a number or as text, and both must give the same kind of
        // id. A missing url reads as an empty string, which lets movieStreamUrl build the panel
        // address.
        const MovieRef numeric =
            MovieRef::fromJson({{"stream_id", 55}, {"container_extension", "MKV"}, {"name", "Film"}});
        QCOMPARE(numeric.movieId, u"55"_s);
        QCOMPARE(numeric.containerExtension, u"MKV"_s);
        QVERIFY(numeric.url.isEmpty());
        QCOMPARE(movieStreamUrl(xtream("http://panel.test"), numeric, std::nullopt),
                 u"http://panel.test/movie/u/p/55.mkv"_s);
        const MovieRef text = MovieRef::fromJson({{"stream_id", "56"}, {"url", "http://cdn.test/m.mp4"}});
        QCOMPARE(text.movieId, u"56"_s);
        QCOMPARE(MovieRef::fromJson(text.toJson()).url, text.url);
        // A missing extension is written back as an empty string, not left out and not null.
        QCOMPARE(text.toJson().value("container_extension"), QJsonValue(QString()));
        // A number no id can be (a broken panel) still gives text, without an overflowing conversion.
        QCOMPARE(MovieRef::fromJson({{"stream_id", 1e300}}).movieId, u"1e+300"_s);
    }

    void noProviderNoUrl() {
        QCOMPARE(liveStreamUrl(std::nullopt, "stream_1", "http://x", std::nullopt), QString());
        QCOMPARE(movieStreamUrl(xtream("http://p"), std::nullopt, std::nullopt), QString());
        QCOMPARE(episodeStreamUrl(std::nullopt, EpisodeRef{"1", "mp4", "http://x"}, std::nullopt), QString());
    }

    void proxyWrapsOnlyOnce() {
        const auto proxy = proxyAt("http://proxy.test");
        const QString once = proxyStreamUrl(proxy, "http://cdn.test/a.ts");
        // Wrapping is idempotent, so callers may pass an address that has already been through
        // here. Empty text and schemes other than http, such as rtmp, also come back unchanged.
        QCOMPARE(proxyStreamUrl(proxy, once), once);
        QCOMPARE(proxyStreamUrl(proxy, QString()), QString());
        QCOMPARE(proxyStreamUrl(proxy, "rtmp://cdn.test/a"), u"rtmp://cdn.test/a"_s);
    }

    void readsProxyConfiguration() {
        QVERIFY(!kelora::waitFor(readProxyConfig()).has_value());
        // A second store on the same settings file lets the test write and read the raw value
        // without going through Settings.
        SettingsStore raw(AppPaths::settingsFile(m_data.path()));
        raw.set(QString::fromLatin1(Settings::proxyConfigKey), "{not json");
        // Text that is not JSON counts as no proxy, just like a missing value, so a damaged
        // setting does not stop requests.
        QVERIFY(!kelora::waitFor(readProxyConfig()).has_value());
        test::configureProxy(m_settings, "http://proxy.test", "secret");
        const auto config = kelora::waitFor(readProxyConfig());
        QVERIFY(config.has_value());
        QCOMPARE(config->url, u"http://proxy.test"_s);
        QCOMPARE(config->username, test::proxyUser);
        QCOMPARE(config->password, u"secret"_s);
        // the password never lands in the settings store
        QVERIFY(!raw.get(QString::fromLatin1(Settings::proxyConfigKey))->contains("secret"));
        // changes apply to the next URL built
        const auto provider = std::optional(xtream("http://panel.test"));
        // This overload takes no proxy argument. It reads the current configuration on each call
        // and answers asynchronously, hence waitFor.
        QVERIFY(
            kelora::waitFor(liveStreamUrl(provider, "stream_1", QString())).startsWith("http://proxy.test/"));
        test::clearProxy(m_settings);
        QCOMPARE(kelora::waitFor(liveStreamUrl(provider, "stream_1", QString())),
                 u"http://panel.test/live/u/p/1.m3u8"_s);
    }

    void xtreamFetchInsideHost() {
        m_server.route({{"path", "/ok"}, {"body", "[1]"}, {"status", 203}});
        // The body is 307200 bytes long, more than maxErrorBodyBytes, so the size compared below
        // shows where reading stopped.
        m_server.route({{"path", "/missing"}, {"status", 404}, {"body", QString(300 * 1024, u'e')}});
        const auto ok = kelora::waitFor(xtreamFetch(m_server.url("/ok")));
        QVERIFY(ok.isOk());
        QCOMPARE(ok.value().status, 200); // a 2xx reply reads as 200
        QCOMPARE(ok.value().body, QByteArray("[1]"));
        // Another status is a reply too, its body read no further than the error-body limit.
        const auto missing = kelora::waitFor(xtreamFetch(m_server.url("/missing")));
        QCOMPARE(missing.value().status, 404);
        QCOMPARE(missing.value().body.size(), HttpRequest::maxErrorBodyBytes);
        // Nothing is expected to listen on port 1 of the loopback address, so the connection is
        // refused at once. A failure without any HTTP reply is an error, unlike the 404 above.
        const auto refused = kelora::waitFor(xtreamFetch("http://127.0.0.1:1/player_api.php"));
        QCOMPARE(refused.error(), provider_text::xtreamUnreachable);
    }

    void xtreamFetchThroughProxy() {
        test::configureProxy(m_settings, proxyBase());
        m_server.route({{"path", "/missing"}, {"status", 404}, {"body", "no"}});
        const QString target = m_server.url("/missing");
        const auto reply = kelora::waitFor(xtreamFetch(target));
        QVERIFY2(reply.isOk(), qPrintable(reply.error()));
        QCOMPARE(reply.value().status, 404); // passed on, judged by the caller
        const QJsonArray log = m_server.requests();
        QCOMPARE(log.size(), 2); // the proxy, then the proxy's own request
        const QJsonObject viaProxy = log.at(0).toObject();
        QCOMPARE(viaProxy.value("path").toString(), "/proxy/fetch?url=" + encodeUriComponent(target));
        QCOMPARE(viaProxy.value("headers").toObject().value("Authorization").toString(),
                 "Basic " + QString::fromLatin1(QByteArray("proxyuser:proxypass").toBase64()));

        test::configureProxy(m_settings, proxyBase(), "wrong");
        // The proxy's own refusal arrives as an ordinary reply with status 401. The caller cannot
        // tell it from a 401 sent by the panel by looking at the result type.
        QCOMPARE(kelora::waitFor(xtreamFetch(target)).value().status, 401);
    }

    void xtreamTimeoutCoversTheWaitOnly() {
        test::configureProxy(m_settings, proxyBase());
        const QString slow = m_server.url("/player_api.php?username=slow&password=s3cret");
        // The last argument is the limit in milliseconds. It also covers the time the proxy spends
        // waiting for the panel.
        const auto timedOut = kelora::waitFor(xtreamFetch(slow, RequestOptions(), 300));
        QCOMPARE(timedOut.error(), provider_text::xtreamTimedOut);

        // headers at once, then a body that takes longer than the time-out
        test::clearProxy(m_settings);
        detail::setDesktopHostForTesting(false);
        // Four pieces of 1000 bytes with 150 ms between them take about 450 ms, well over the 250
        // ms limit below. The fetch still succeeds because the limit stops counting once the
        // headers are in.
        m_server.route({{"path", "/trickle"},
                        {"body", QString(4000, 'x')},
                        {"chunk_size", 1000},
                        {"chunk_delay_ms", 150}});
        const auto trickled = kelora::waitFor(xtreamFetch(m_server.url("/trickle"), RequestOptions(), 250));
        QVERIFY2(trickled.isOk(), qPrintable(trickled.error()));
        QCOMPARE(trickled.value().body.size(), 4000);
        // Here the reply itself is held back for 1500 ms, so the same 250 ms limit does apply.
        m_server.route({{"path", "/late"}, {"delay_ms", 1500}, {"body", "[]"}});
        QCOMPARE(kelora::waitFor(xtreamFetch(m_server.url("/late"), RequestOptions(), 250)).error(),
                 provider_text::xtreamTimedOut);
        // A refused connection ends before the limit and must keep its own text instead of being
        // reported as a time-out.
        QCOMPARE(kelora::waitFor(xtreamFetch("http://127.0.0.1:1/x", RequestOptions(), 250)).error(),
                 provider_text::xtreamUnreachable);
    }

    void fetchTextPaths() {
        m_server.route({{"path", "/gone"}, {"status", 404}});
        const QString url = m_server.url("/gone");
        // inside the host the command's own error passes unchanged
        QCOMPARE(kelora::waitFor(fetchText(url)).error(), "HTTP 404 Not Found from " + url);
        // Outside the host fetchText words the HTTP error differently, without the reason phrase.
        // Both texts are compared in full because callers receive them as they are.
        detail::setDesktopHostForTesting(false);
        QCOMPARE(kelora::waitFor(fetchText(url)).error(), "HTTP 404 fetching " + url);
        m_server.route({{"path", "/doc"}, {"body", "héllo"}});
        QCOMPARE(kelora::waitFor(fetchText(m_server.url("/doc"))).value(), u"héllo"_s);
    }

    void proxyAwareFetchForGuides() {
        m_server.route({{"path", "/guide.xml"}, {"status", 500}, {"body", "down"}});
        const QString guide = m_server.url("/guide.xml");
        auto direct = kelora::waitFor(proxyAwareFetch(guide));
        QCOMPARE(direct.value().status, 500);
        QCOMPARE(direct.value().body, QByteArray("down")); // the body whatever the status
        test::configureProxy(m_settings, proxyBase());
        // Empties the log of the direct request made above, so that entry 0 below is the proxied
        // one. The route has to be registered again afterwards.
        m_server.reset();
        m_server.route({{"path", "/guide.xml"}, {"body", "<tv/>"}});
        RequestOptions options;
        options.headers = {{"X-Extra", "1"}};
        const auto proxied = kelora::waitFor(proxyAwareFetch(guide, options));
        QCOMPARE(proxied.value().body, QByteArray("<tv/>"));
        const QJsonObject first = m_server.requests().at(0).toObject();
        QVERIFY(first.value("path").toString().startsWith("/proxy/fetch?url="));
        QVERIFY(!first.value("headers").toObject().contains("X-Extra")); // only Authorization is sent
    }

    // Every URL form that carries provider credentials or the proxy token is hidden in log lines.
    void credentialUrlsAreRedacted_data() {
        QTest::addColumn<QString>("url");
        const QString user = "USERX", pass = "PASSY";
        const ProxyConfig proxy{"http://proxy.test", "PUSER", "PPASS"};
        const QString token = proxyToken(proxy).value();
        QTest::newRow("login") << xtreamAuthUrl("http://panel.test", user, pass, "get_live_streams");
        // A blank and a slash in the credentials test that the whole encoded value is hidden, not
        // just its leading letters and digits.
        QTest::newRow("list") << xtreamListUrl("http://panel.test", "USERX a", "PASSY/b", "get_series",
                                               {{"category_id", "1"}});
        QTest::newRow("guide") << *guideUrlOf(xtream("http://panel.test", user, pass));
        QTest::newRow("live") << liveStreamUrl(xtream("http://panel.test", user, pass), "stream_1", {},
                                               std::nullopt);
        QTest::newRow("movie") << movieStreamUrl(xtream("http://panel.test", user, pass),
                                                 MovieRef{"5", "", "mkv"}, std::nullopt);
        QTest::newRow("proxied live")
            << liveStreamUrl(xtream("http://panel.test", user, pass), "stream_1", {}, proxy);
        QTest::newRow("proxied api")
            << proxiedRequest(proxy, xtreamAuthUrl("http://panel.test", user, pass)).value()->url;
        QTest::newRow("proxied m3u") << proxyStreamUrl(proxy, "http://cdn.test/a.ts");
        QTest::newRow("auth header") << "Authorization: Basic " + token;
    }
    void credentialUrlsAreRedacted() {
        QFETCH(QString, url);
        // The address sits inside a longer message, as it would in a log, so redact has to find it
        // there rather than receive a bare URL.
        const QString line = redact("[epg] failed " + url);
        for (const char* secret : {"USERX", "PASSY", "PUSER", "PPASS"})
            QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
        // Base64 hides PUSER and PPASS from the plain search above, so the token needs its own
        // check. It is looked for raw, as in a header, and percent-encoded, as in _auth.
        const QString token = proxyToken(ProxyConfig{"", "PUSER", "PPASS"}).value();
        QVERIFY2(!line.contains(token) && !line.contains(encodeUriComponent(token)), qPrintable(line));
    }
};

// The fetches need an event loop but no window, so this main creates a QCoreApplication. The moc
// output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestProviderTransport)
#include "tst_provider_transport.moc"
