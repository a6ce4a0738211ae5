/*
 * Runs the Xtream client calls and the ConnectionLimiter against a local fixture HTTP server, and
 * compares results, error texts and request paths with exact expected values. Coroutines are
 * driven to completion with kelora::waitFor, so the tests read as plain sequential code. The user
 * name in a login selects the panel's behaviour: "alice" has a working account, while names such
 * as "shapes" or "broken" bring bad replies. Settings and server are shared by the whole class and
 * put back to a known state before a test function or data row runs. The limiter is checked twice,
 * by counters inside the coroutines and by the server's own statistics.
 */
#include "host/http_client.h"
#include "platform/async.h"
#include "provider/connection_limiter.h"
#include "provider/xtream_client.h"
#include "provider_test_util.h"
#include "test_env.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {

// Counters shared by the holdSlot coroutines of one test. There is no locking, so the coroutines
// have to run on one thread.
struct LimiterProbe {
    int active = 0;
    int peak = 0;
    QList<int> order;
};

// The task starts at the call and runs to its first real suspension, so with a slot free the id is
// recorded before holdSlot returns. Both pointers are kept across suspensions and must outlive the
// task.
QCoro::Task<> holdSlot(ConnectionLimiter* limiter, LimiterProbe* probe, int id, int ms) {
    co_await limiter->acquire();
    probe->order.append(id);
    // The count is raised before the comparison, so the new holder is included: with two slots
    // held, a third entry makes the peak 3.
    probe->peak = std::max(probe->peak, ++probe->active);
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    // Lowered before release(), because a waiter may take the slot at once. The other way round,
    // two holders could be counted for one slot and the peak would exceed the limit.
    --probe->active;
    limiter->release();
}

// Resolves to the number of successful fetches. The list is taken by value, so the coroutine owns
// its copy while suspended.
QCoro::Task<int> fetchAll(ConnectionLimiter* limiter, QList<QString> urls) {
    std::vector<QCoro::Task<Result<HttpReply>>> tasks;
    // All fetches are started before one is awaited, so they compete for slots. Awaiting inside
    // this loop would run them one by one and leave the limit untested.
    for (const QString& url : urls)
        tasks.push_back(limiter->fetch(url));
    int ok = 0;
    for (auto& task : tasks)
        ok += (co_await task).isOk() ? 1 : 0;
    co_return ok;
}

} // namespace

class TestXtreamClient : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    // Built from m_data's path, so m_data must stay declared above it: members are constructed in
    // declaration order and destroyed in reverse.
    Settings m_settings{m_data.path()};
    test::FixtureServer m_server{QString(), test::panelPlugin()};

    QString panel() const { return m_server.url("/"); }
    // The fixture server also plays the proxy, so direct and proxied requests both end at the same
    // port.
    QString proxyBase() const { return u"http://localhost:%1"_s.arg(m_server.port()); }
    // Blocks until the reply is in. A body that is not a JSON object gives an empty object, whose
    // fields then read as 0 through toInt().
    QJsonObject panelStats() const {
        HttpRequest r;
        r.url = m_server.url("/__panel/stats");
        return QJsonDocument::fromJson(HttpClient::perform(r).body).object();
    }

private slots:
    // The client calls take no settings argument; the proxy choice reaches them through the
    // pointer registered here, so m_settings has to live as long as the tests run.
    void initTestCase() {
        QVERIFY(m_server.isRunning());
        setProxySettings(&m_settings);
    }
    // Qt Test calls this before each test function and each data row. A failed QCOMPARE returns
    // early and can skip a test's own clearProxy, so the cleanup belongs here. listsKeepRawValues
    // also indexes the request log from its start.
    void init() {
        m_server.reset();
        test::clearProxy(m_settings);
    }

    void authenticates_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("active") << "alice"
                                << "s3cret" << false << "";
        // Unescaped, the & would end the password at "p@ss w" and the + in the user name would be
        // read as a space.
        QTest::newRow("credentials with reserved characters") << "we ird+user"
                                                              << "p@ss w&rd=/%" << false << "";
        QTest::newRow("no status is accepted") << "nostatus"
                                               << "s3cret" << false << "";
        QTest::newRow("expired") << "expired"
                                 << "s3cret" << false
                                 << "Xtream Codes account is not active. Status: Expired";
        QTest::newRow("disabled") << "inactive"
                                  << "s3cret" << false
                                  << "Xtream Codes account is not active. Status: Disabled";
        // The status is compared case-sensitively and quoted in the message as the panel sent it,
        // so "active" is refused.
        QTest::newRow("letter case counts")
            << "lowercase"
            << "s3cret" << false << "Xtream Codes account is not active. Status: active";
        QTest::newRow("no user_info")
            << "noinfo"
            << "s3cret" << false << "Invalid Xtream Codes credentials. Authentication failed.";
        QTest::newRow("wrong password (auth 0)")
            << "alice"
            << "nope" << false << "Invalid Xtream Codes credentials. Authentication failed.";
        // A login reports the JSON parse error, whereas the list calls turn the same kind of body
        // into an empty list, see wrongShapesAreEmpty.
        QTest::newRow("not JSON") << "notjson"
                                  << "s3cret" << false << "illegal value at offset 1";
        QTest::newRow("403 natively") << "forbidden"
                                      << "s3cret" << false << xtream_text::invalidCredentials;
        QTest::newRow("403 through the proxy") << "forbidden"
                                               << "s3cret" << true << xtream_text::invalidCredentials;
    }
    void authenticates() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, viaProxy);
        QFETCH(QString, error);
        if (viaProxy)
            test::configureProxy(m_settings, proxyBase());
        const auto r = kelora::waitFor(xtreamAuthenticate(panel(), user, password));
        // One comparison covers both outcomes: success becomes an empty string, so an unexpected
        // acceptance fails as surely as a wrong message.
        QCOMPARE(r.isOk() ? QString() : r.error(), error);
        // The panel's echo of the user name shows that it survived URL encoding and decoding
        // unchanged.
        if (r)
            QCOMPARE(r.value().value("user_info").toObject().value("username").toString(), user);
    }

    // Statuses other than 200 on the login, as panels and the proxies in front of them answer.
    void loginStatuses_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("401") << 401 << "" << xtream_text::invalidCredentials;
        QTest::newRow("403 with auth 0")
            << 403 << R"({"user_info":{"auth":0}})" << xtream_text::invalidCredentials;
        // The status decides before the body does: HTML here gives the "not a panel" text and not
        // a JSON parse error.
        QTest::newRow("404: no panel there") << 404 << "<html>Not Found</html>" << xtream_text::notPanel;
        QTest::newRow("503") << 503 << ""
                             << "Xtream Codes server returned HTTP 503. Authentication failed.";
        // The body is 2 MiB of x; the message must carry the status alone and none of that text.
        QTest::newRow("500 with a big body")
            << 500 << QString(2 * 1024 * 1024, u'x')
            << "Xtream Codes server returned HTTP 500. Authentication failed.";
    }
    void loginStatuses() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        // The route matches on path and user name without naming an action, so it serves both
        // calls below, which must report the same error.
        m_server.route({{"path", "/player_api.php"},
                        {"query", QJsonObject{{"username", "routed"}}},
                        {"status", status},
                        {"body", body}});
        QCOMPARE(kelora::waitFor(xtreamAuthenticate(panel(), "routed", "pw")).error(), error);
        QCOMPARE(kelora::waitFor(xtreamAccountInfo(panel(), "routed", "pw")).error(), error);
    }

    // null, {} or "" for a list is an empty list of that section only.
    void emptyListShapes() {
        // Live has one real category and stream, while the other sections get four spellings of
        // "nothing": null, null with whitespace around it, a JSON empty string (the two quote
        // characters, not an empty body) and an empty object. None of them may fail the catalogue
        // or disturb the live section.
        const QList<QPair<QString, QString>> replies{
            {"get_live_categories", R"([{"category_id":"1","category_name":"News"}])"},
            {"get_live_streams", R"([{"stream_id":"7","name":"A","category_id":1,"tv_archive":true}])"},
            {"get_vod_categories", "null"},
            {"get_vod_streams", " null\n"},
            {"get_series_categories", R"("")"},
            {"get_series", "{}"}};
        for (const auto& [action, body] : replies)
            m_server.route({{"path", "/player_api.php"},
                            {"query", QJsonObject{{"username", "empties"}, {"action", action}}},
                            {"body", body}});
        const auto catalog = kelora::waitFor(xtreamFetchCatalog(panel(), "empties", "pw"));
        QVERIFY2(catalog.isOk(), qPrintable(catalog.error()));
        QCOMPARE(catalog.value().live.streams.size(), 1);
        QCOMPARE(catalog.value().live.categories.size(), 1);
        QVERIFY(catalog.value().vod.categories.isEmpty() && catalog.value().vod.streams.isEmpty());
        QVERIFY(catalog.value().series.categories.isEmpty() && catalog.value().series.streams.isEmpty());
        QCOMPARE(kelora::waitFor(getVodCategories(panel(), "empties", "pw")).value(), QJsonArray());
    }

    void unreachablePanel() {
        // The second address has no scheme; it must end in the same "unreachable" text as the full
        // URL and not in a complaint about its form.
        QCOMPARE(kelora::waitFor(xtreamAuthenticate("http://127.0.0.1:1", "a", "b")).error(),
                 provider_text::xtreamUnreachable);
        QCOMPARE(kelora::waitFor(xtreamAccountInfo("127.0.0.1:1", "a", "b")).error(),
                 provider_text::xtreamUnreachable);
    }

    void accountSummary() {
        const auto info = kelora::waitFor(xtreamAccountInfo(panel(), "alice", "s3cret"));
        QVERIFY(info.isOk());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. Unknown values stay in the object as null, so a dropped key would fail the
        // comparison too.
        QCOMPARE(info.value().toJson(), (QJsonObject{{"expires", "2030-01-01T00:00:00.000Z"},
                                                     {"max_streams", 2},
                                                     {"current_streams", QJsonValue()}, // the number 0
                                                     {"channels", 2},
                                                     {"movies", 2},
                                                     {"series", 1}}));
        // lists of the wrong shape count as unknown
        const auto shapes = kelora::waitFor(xtreamAccountInfo(panel(), "shapes", "s3cret"));
        // The counts are unset, not 0, so a panel with unreadable lists can be told from one with
        // empty lists.
        QVERIFY(!shapes.value().channels && !shapes.value().movies && !shapes.value().series);
    }

    // One raw value is used for both the stream limit and the expiry, read as seconds since 1970.
    // The last row fits a signed 64-bit integer, but multiplying it by 1000 for milliseconds would
    // not.
    void summaryValues_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QJsonValue>("streams");
        QTest::addColumn<QJsonValue>("expires");
        QTest::newRow("text") << QJsonValue("1700000000") << QJsonValue(1700000000)
                              << QJsonValue("2023-11-14T22:13:20.000Z");
        QTest::newRow("number") << QJsonValue(1700000000) << QJsonValue(1700000000)
                                << QJsonValue("2023-11-14T22:13:20.000Z");
        // Leading space is skipped and reading stops at the first non-digit, so " 12abc" is 12:
        // twelve streams, and twelve seconds after the epoch.
        QTest::newRow("leading digits")
            << QJsonValue(" 12abc") << QJsonValue(12) << QJsonValue("1970-01-01T00:00:12.000Z");
        QTest::newRow("empty text") << QJsonValue("") << QJsonValue() << QJsonValue();
        QTest::newRow("null") << QJsonValue() << QJsonValue() << QJsonValue();
        // Zero means "not given" in both fields; it must not show as an expiry on 1 January 1970.
        QTest::newRow("zero") << QJsonValue(0) << QJsonValue() << QJsonValue();
        QTest::newRow("not a number") << QJsonValue("never") << QJsonValue() << QJsonValue();
        QTest::newRow("text zero, read like the number") << QJsonValue("0") << QJsonValue() << QJsonValue();
        QTest::newRow("text null") << QJsonValue("null") << QJsonValue() << QJsonValue();
        // Beyond any date: no expiry shown, and no overflow working it out.
        QTest::newRow("date out of range")
            << QJsonValue("7886392056514347025") << QJsonValue(double(7886392056514347025LL)) << QJsonValue();
    }
    void summaryValues() {
        QFETCH(QJsonValue, value);
        QFETCH(QJsonValue, streams);
        QFETCH(QJsonValue, expires);
        // Calls accountSummaryOf directly on a hand-made reply, so these rows need no request to
        // the server.
        const QJsonObject reply{{"user_info", QJsonObject{{"exp_date", value}, {"max_connections", value}}}};
        const QJsonObject summary = accountSummaryOf(reply).toJson();
        QCOMPARE(summary.value("max_streams"), streams);
        QCOMPARE(summary.value("expires"), expires);
    }

    void listsKeepRawValues() {
        const auto live = kelora::waitFor(getLiveCategories(panel(), "alice", "s3cret"));
        QCOMPARE(live.value().at(0).toObject().value("category_id"), QJsonValue("1"));
        QCOMPARE(live.value().at(1).toObject().value("category_id"), QJsonValue(2)); // a number stays one
        // Category "10" narrows the two films to one; an empty category asks for the full list.
        QCOMPARE(kelora::waitFor(getVodStreams(panel(), "alice", "s3cret", "10")).value().size(), 1);
        QCOMPARE(kelora::waitFor(getVodStreams(panel(), "alice", "s3cret", "")).value().size(), 2);
        QCOMPARE(kelora::waitFor(getSeries(panel(), "alice", "s3cret")).value().size(), 1);
        // A copy of the log after four calls: index 0 is the live categories, 1 the filtered
        // films, 2 the unfiltered ones and 3 the series.
        const QJsonArray requests = m_server.requests();
        QVERIFY(requests.at(1).toObject().value("path").toString().endsWith(
            "/player_api.php?username=alice&password=s3cret&action=get_vod_streams&category_id=10"));
        // Matching the end of the path proves that an empty category leaves category_id out
        // altogether, instead of sending it blank.
        QVERIFY(requests.at(2).toObject().value("path").toString().endsWith("&action=get_vod_streams"));
        const auto info = kelora::waitFor(getSeriesInfo(panel(), "alice", "s3cret", "301"));
        QCOMPARE(info.value().value("episodes").toObject().value("1").toArray().size(), 1);
        const auto movie = kelora::waitFor(getVodInfo(panel(), "alice", "s3cret", "201"));
        QCOMPARE(movie.value()["info"]["plot"].toString(), u"A film."_s);
        QVERIFY(m_server.requests().last().toObject()["path"].toString().endsWith(
            "&action=get_vod_info&vod_id=201"));
    }

    // Replies that parse wrongly or have the wrong type still succeed, with the empty form a
    // caller can use directly: an array for lists, an object holding an empty "episodes" for
    // series, and a bare object for films. Counting differs and gives nullopt, since 0 would look
    // like a real count.
    void wrongShapesAreEmpty() {
        QCOMPARE(kelora::waitFor(getLiveCategories(panel(), "shapes", "s3cret")).value(), QJsonArray());
        QCOMPARE(kelora::waitFor(getLiveCategories(panel(), "notjson", "s3cret")).value(), QJsonArray());
        QCOMPARE(kelora::waitFor(getSeriesInfo(panel(), "shapes", "s3cret", "1")).value(),
                 (QJsonObject{{"episodes", QJsonObject()}}));
        QCOMPARE(kelora::waitFor(getSeriesInfo(panel(), "notjson", "s3cret", "1")).value(),
                 (QJsonObject{{"episodes", QJsonObject()}}));
        QCOMPARE(kelora::waitFor(getVodInfo(panel(), "shapes", "s3cret", "1")).value(), QJsonObject());
        QCOMPARE(kelora::waitFor(xtreamCountItems(panel(), "shapes", "s3cret", "get_live_streams")),
                 std::nullopt);
        QCOMPARE(kelora::waitFor(xtreamCountItems(panel(), "alice", "s3cret", "get_live_streams")),
                 std::optional<qint64>(2));
    }

    // An HTTP error status stays an error, unlike a wrong shape. The text names the action and
    // must be the same through the proxy and directly.
    void listStatusErrors() {
        test::configureProxy(m_settings, proxyBase());
        QCOMPARE(kelora::waitFor(getSeriesCategories(panel(), "broken", "s3cret")).error(),
                 u"HTTP 404 fetching get_series_categories"_s);
        QCOMPARE(kelora::waitFor(getSeriesInfo(panel(), "forbidden", "s3cret", "1")).error(),
                 u"HTTP 403 fetching get_series_info"_s);
        QCOMPARE(kelora::waitFor(getVodInfo(panel(), "forbidden", "s3cret", "1")).error(),
                 u"HTTP 403 fetching get_vod_info"_s);
        test::clearProxy(m_settings);
        QCOMPARE(kelora::waitFor(getSeriesCategories(panel(), "broken", "s3cret")).error(),
                 u"HTTP 404 fetching get_series_categories"_s);
    }

    void catalogueFetch() {
        QList<QPair<QString, int>> steps;
        const ProgressFn progress = [&steps](const QString& step, int value) { steps.append({step, value}); };
        const auto catalog = kelora::waitFor(xtreamFetchCatalog(panel(), "alice", "s3cret", 3, progress));
        QVERIFY(catalog.isOk());
        // Each step reports 0 at its start and 1 at its end, one step after another; "done" has no
        // start entry. The whole list is compared, so a missing, repeated or reordered report
        // fails.
        const QList<QPair<QString, int>> expected{{"categories", 0}, {"categories", 1}, {"live", 0},
                                                  {"live", 1},       {"vod", 0},        {"vod", 1},
                                                  {"series", 0},     {"series", 1},     {"done", 1}};
        QCOMPARE(steps, expected);
        const ProviderCatalog& c = catalog.value();
        QCOMPARE(c.live.categories.size(), 2);
        QCOMPARE(c.live.streams.size(), 2);
        // Values pass through untouched: "MKV" keeps its capitals, a stream id sent as text stays
        // text, and a series id sent as a number stays a number.
        QCOMPARE(c.vod.streams.at(0).toObject().value("container_extension"), QJsonValue("MKV"));
        QCOMPARE(c.live.streams.at(1).toObject().value("stream_id"), QJsonValue("102"));
        QCOMPARE(c.series.streams.at(0).toObject().value("series_id"), QJsonValue(301));
    }

    void catalogueFailsWhole() {
        test::configureProxy(m_settings, proxyBase());
        QStringList steps;
        const ProgressFn progress = [&steps](const QString& step, int value) {
            steps.append(step + QString::number(value));
        };
        const auto failed = kelora::waitFor(xtreamFetchCatalog(panel(), "broken", "s3cret", 3, progress));
        QCOMPARE(failed.error(), u"HTTP 404 fetching get_series_categories"_s);
        // The failure comes in the categories step, so that step gets no closing 1 and no later
        // step starts.
        QCOMPARE(steps, QStringList{"categories0"});
        // A list of the wrong shape reads as empty for a screen, but fails a whole catalogue: an
        // empty list would replace the cached one.
        QVERIFY(kelora::waitFor(getVodStreams(panel(), "shapes", "s3cret")).value().isEmpty());
        const auto shapes = kelora::waitFor(xtreamFetchCatalog(panel(), "shapes", "s3cret"));
        // All three category lists are unreadable for this user, and the test accepts whichever of
        // them is reported.
        QVERIFY(QRegularExpression("^Unreadable reply fetching get_(live|vod|series)_categories$")
                    .match(shapes.error())
                    .hasMatch());
        // Here the categories pass and a stream list fails later; that must still fail the whole
        // catalogue and name the action.
        QCOMPARE(kelora::waitFor(xtreamFetchCatalog(panel(), "cutoff", "s3cret")).error(),
                 u"Unreadable reply fetching get_vod_streams"_s);
    }

    void limiterQueuesInOrder_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("peak");
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("one") << 1 << 1;
        // A limit of 0 taken literally would grant no slot, and the waiting tasks would never
        // finish.
        QTest::newRow("zero means one") << 0 << 1;
    }
    void limiterQueuesInOrder() {
        QFETCH(int, limit);
        QFETCH(int, peak);
        ConnectionLimiter limiter(limit);
        LimiterProbe probe;
        std::vector<QCoro::Task<>> tasks;
        // The hold times cycle through 20, 30 and 40 ms, so slots do not simply free up in
        // lockstep.
        for (int i = 0; i < 8; ++i)
            tasks.push_back(holdSlot(&limiter, &probe, i, 20 + (i % 3) * 10));
        // Checked before the event loop runs again: the first tasks already hold their slots, so a
        // limit of 3 leaves 5 of the 8 waiting.
        QCOMPARE(limiter.waiting(), 8 - peak);
        for (auto& t : tasks)
            kelora::waitFor(t);
        // Equality checks both sides: the limit is not exceeded, and it is fully used.
        QCOMPARE(probe.peak, peak);
        QCOMPARE(probe.order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7})); // first come, first served
        QCOMPARE(limiter.activeConnections(), 0);
        QCOMPARE(limiter.waiting(), 0);
    }

    void limiterCapsRequestsOnTheWire() {
        HttpRequest reset;
        reset.url = m_server.url("/__panel/reset");
        // Clears the panel's counters so that the totals below cover this test's requests.
        HttpClient::perform(reset);
        ConnectionLimiter limiter(2);
        QList<QString> urls;
        // Each reply takes 150 ms, long enough for requests to overlap; the index makes the URLs
        // distinct.
        for (int i = 0; i < 6; ++i)
            urls.append(m_server.url(u"/__panel/slow?ms=150&i=%1"_s.arg(i)));
        // a failing request releases its slot too
        urls.append("http://127.0.0.1:1/player_api.php");
        // Seven URLs are fetched and six succeed; the last has no server behind it.
        QCOMPARE(kelora::waitFor(fetchAll(&limiter, urls)), 6);
        const QJsonObject stats = panelStats();
        QCOMPARE(stats.value("requests").toInt(), 6);
        // Measured at the server, so it shows real overlap on the wire and not just the limiter's
        // own bookkeeping.
        QCOMPARE(stats.value("max_in_flight").toInt(), 2);
        QCOMPARE(limiter.activeConnections(), 0);
    }
};

// Provides a QCoreApplication, which the timers and waitFor need for their event loop, without
// requiring a display. The moc include after it is needed because the Q_OBJECT class is defined in
// a source file.
QTEST_GUILESS_MAIN(TestXtreamClient)
#include "tst_xtream_client.moc"
