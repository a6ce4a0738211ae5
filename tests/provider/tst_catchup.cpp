/*
 * Checks the catch-up arithmetic and address building against one fixed moment, so results don't
 * depend on the wall clock. Most tests are tables: Qt Test runs a slot's `_data` twin first, then
 * calls the slot once for each row, and `QFETCH` reads the columns by name and type. Start, stop
 * and now go into the catchup functions as Unix seconds and the results are compared as exact
 * days, flags or text. Only the last table goes over the network, fetching the built address from
 * a local fixture server. The tests share nothing but the noon constant, so they can run in any
 * order.
 */
#include "fixture_server.h"
#include "host/http_client.h"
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
        // The spaces around the 5 are deliberate: a text value has to be trimmed or parsed
        // leniently to give 5 days.
        QTest::newRow("text") << QJsonObject{{"tv_archive", "1"}, {"tv_archive_duration", " 5 "}} << 5;
        QTest::newRow("beyond a week") << QJsonObject{{"tv_archive", 1}, {"tv_archive_duration", 14}} << 7;
        // The flag wins over the duration: three days are given here, yet the channel keeps none.
        QTest::newRow("flag off") << QJsonObject{{"tv_archive", 0}, {"tv_archive_duration", 3}} << 0;
        QTest::newRow("no days") << QJsonObject{{"tv_archive", 1}} << 0;
        // A negative duration must come out as 0, since a depth below zero would put the archive's
        // edge in the future.
        QTest::newRow("negative") << QJsonObject{{"tv_archive", 1}, {"tv_archive_duration", -2}} << 0;
    }
    void archiveDays() {
        QFETCH(QJsonObject, stream);
        QFETCH(int, days);
        QCOMPARE(catchup::archiveDays(stream), days);
    }

    // The largest depth wins, whatever the order or JSON type: 2, nothing and the text "4" give 4.
    // An empty list gives 0 rather than failing.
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
        // The stop time is inclusive: a programme ending exactly at now counts as ended, while one
        // second more in the next row does not.
        QTest::newRow("ended now") << kNoon - 3600 << kNoon << true;
        QTest::newRow("still running") << kNoon - 3600 << kNoon + 1 << false;
        // With two days kept, the edge is noon minus 172800 s. A start exactly there is still in;
        // the next row starts one second earlier and is out, although it ends after the edge, so
        // the start alone decides.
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
        // The same hour passes in the first row, so here it is the lack of archive fields that
        // refuses it.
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
        // The programme starts 5400 s before noon, at 10:30, and lasts 3601 s: one second over the
        // hour makes 61 minutes, so the end is never cut off. The id loses its `stream_` prefix,
        // and the trailing slash of the base address must not be doubled.
        const auto urls = catchup::timeshiftUrls(p, u"stream_42"_s, kNoon - 5400, kNoon - 5400 + 3601);
        QCOMPARE(urls.primary,
                 u"http://panel.example:8080/timeshift/a%20b/p%2Fw/61/2024-01-01:10-30/42.ts"_s);
        // Query encoding differs from the path above: the space becomes `+` instead of `%20`, and
        // the colon in the start time is escaped.
        QCOMPARE(urls.fallback,
                 u"http://panel.example:8080/streaming/timeshift.php?username=a+b&password=p%2Fw"
                 "&stream=42&start=2024-01-01%3A10-30&duration=61"_s);
        p.password.clear();
        QVERIFY(catchup::timeshiftUrls(p, u"42"_s, kNoon - 60, kNoon).primary.isEmpty());
        // The password is put back first, so that the provider type is the only reason left for an
        // empty address.
        p.password = u"pw"_s;
        p.type = ProviderType::M3u;
        QVERIFY(catchup::timeshiftUrls(p, u"42"_s, kNoon - 60, kNoon).primary.isEmpty());
    }

    // An M3U channel's archive address, by the playlist's catch-up type and template. The
    // programme ran 10:30-11:30 UTC; it is noon.
    void m3uArchiveUrls_data() {
        QTest::addColumn<QJsonObject>("stream");
        QTest::addColumn<QString>("url");
        // Builds a playlist channel. An empty `source` is stored as an empty string, not left out,
        // so those rows cover a template that is present but blank.
        const auto s = [](const char* type, const char* source, const char* url) {
            return QJsonObject{{"catchup", type}, {"catchup_source", source}, {"url", url}};
        };
        QTest::newRow("default, ${} placeholders")
            << s("default", "http://arc.test/ch/${start}-${end}-${duration}-${timestamp}.ts",
                 "http://live.test/ch.ts")
            << "http://arc.test/ch/1704105000-1704108600-3600-1704110400.ts";
        // A number after the colon divides: the offset from start to now is 5400 s, so
        // `{offset:60}` gives 90, and 3600 s of duration gives 60. Letters format the time
        // instead, and only the first colon separates name from format, as `{utc:Y-m-d:H-M}` has
        // another inside it.
        QTest::newRow("default, {} placeholders, formats and divisors")
            << s("default",
                 "http://arc.test/{Y}/{m}/{d}/{H}{M}.ts?u={utc}&l={lutc}&o={offset:60}&d={duration:60}"
                 "&s={utc:Y-m-d:H-M}&e=${end:YmdHMS}",
                 "http://live.test/ch.ts")
            << "http://arc.test/2024/01/01/1030.ts?u=1704105000&l=1704110400&o=90&d=60&s=2024-01-01:10-30"
               "&e=20240101113000";
        // The template replaces the live address's whole query, so `token=t` is gone; with append,
        // in the next row, it stays.
        QTest::newRow("default, relative template")
            << s("default", "?utc={utc}", "http://live.test/ch/index.m3u8?token=t")
            << "http://live.test/ch/index.m3u8?utc=1704105000";
        // The template's leading `?` turns into `&` because the live address already has a query.
        QTest::newRow("append") << s("append", "?utc={utc}&lutc={lutc}", "http://live.test/ch.m3u8?token=t")
                                << "http://live.test/ch.m3u8?token=t&utc=1704105000&lutc=1704110400";
        // What follows the `|` is request headers, not address, so the addition has to go in
        // before it.
        QTest::newRow("append keeps the headers")
            << s("append", "&archive=${start}", "http://live.test/ch.ts?a=1|Referer=http%3A%2F%2Fr.test%2F")
            << "http://live.test/ch.ts?a=1&archive=1704105000|Referer=http%3A%2F%2Fr.test%2F";
        QTest::newRow("shift") << s("shift", "", "http://live.test/ch.ts")
                               << "http://live.test/ch.ts?utc=1704105000&lutc=1704110400";
        // Start and length in seconds go into the playlist's file name, and the token stays. The
        // MPEG-TS form below carries the start only.
        QTest::newRow("flussonic HLS") << s("flussonic", "", "http://fs.test/ch1/index.m3u8?token=t")
                                       << "http://fs.test/ch1/index-1704105000-3600.m3u8?token=t";
        QTest::newRow("fs MPEG-TS") << s("fs", "", "http://fs.test/ch1/mpegts")
                                    << "http://fs.test/ch1/timeshift_abs-1704105000.ts";
        // The account and id come from the live address's path. The length is in minutes, 3600 s
        // giving 60, and the ending changes from `m3u8` to `ts`.
        QTest::newRow("xc") << s("xc", "", "http://panel.test:8080/live/user/pass/42.m3u8")
                            << "http://panel.test:8080/timeshift/user/pass/60/2024-01-01:10-30/42.ts";
        QTest::newRow("default without a template") << s("default", "", "http://live.test/ch.ts") << "";
        QTest::newRow("no catch-up") << QJsonObject{{"url", "http://live.test/ch.ts"}} << "";
        QTest::newRow("unknown placeholder kept")
            << s("default", "http://arc.test/{channel}/{utc}", "http://l/")
            << "http://arc.test/{channel}/1704105000";
    }
    void m3uArchiveUrls() {
        QFETCH(QJsonObject, stream);
        QFETCH(QString, url);
        QCOMPARE(catchup::m3uArchiveUrl(stream, kNoon - 5400, kNoon - 1800, kNoon), url);
    }

    // Against a server: the archive route answers only the address the template gives.
    void m3uArchiveReachesTheServer_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("query");
        QTest::newRow("default") << "default"
                                 << "/archive/ch1-${start}-${duration}.ts"
                                 << "/archive/ch1-1704105000-3600.ts" << QJsonObject{};
        QTest::newRow("append") << "append"
                                << "?utc={utc}&lutc={lutc}"
                                << "/live/ch1.ts"
                                << QJsonObject{{"utc", "1704105000"}, {"lutc", "1704110400"}};
        QTest::newRow("shift") << "shift"
                               << ""
                               << "/live/ch1.ts"
                               << QJsonObject{{"utc", "1704105000"}, {"lutc", "1704110400"}};
    }
    void m3uArchiveReachesTheServer() {
        QFETCH(QString, type);
        QFETCH(QString, source);
        QFETCH(QString, path);
        QFETCH(QJsonObject, query);
        test::FixtureServer server;
        QVERIFY(server.isRunning());
        server.route({{"path", path}, {"query", query}, {"body", "archive"}});
        const QString base = server.url(QString());
        // The server's address is known only at run time, so a template that starts with a slash
        // gets it put in front here. The query-only and empty templates pass unchanged, as they
        // build on the channel's own `url`.
        const QJsonObject stream{{"catchup", type},
                                 {"catchup_source", source.startsWith(u'/') ? base + source : source},
                                 {"url", server.url("/live/ch1.ts")}};
        HttpRequest request;
        request.url = catchup::m3uArchiveUrl(stream, kNoon - 5400, kNoon - 1800, kNoon);
        const HttpResponse reply = HttpClient::perform(request);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("archive"));
    }
};

QTEST_GUILESS_MAIN(TestCatchup)
#include "tst_catchup.moc"
