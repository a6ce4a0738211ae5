/*
 * Runs the loader end to end against a local account server and a local web server that plays both
 * an Xtream panel and a plain file host. Each test creates a provider in the account, loads it,
 * and compares the returned result, the cached catalogue, the requests the server saw and the
 * captured log. Most failure tests load good data first, then change the username so that the
 * panel answers badly, and check that the earlier data survived. Tests share one account, cache
 * and server and run in declaration order; the "Panel" provider of the first one is used again by
 * later ones.
 */
#include "account/session_controller.h"
#include "account_server.h"
#include "catalog/provider_data.h"
#include "catalog/schema.h"
#include "catalog/stream_index.h"
#include "fixture_server.h"
#include "loader/load_and_cache.h"
#include "loader/main_data_model.h"
#include "loader/provider_data_model.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/settings.h"
#include "provider/transport.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <string>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// Filled by captureLog() and emptied by init() before each test. It is global because a Qt message
// handler is a plain function with no object to write to.
QStringList logLines;
// Messages are only collected, not printed, which is why several checks pass the joined lines as
// their failure text.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) {
    logLines << msg;
}

// Only the first channel has a guide id, and it matches the programmes of guideText(). Three
// entries give the live count of 3 expected later.
const char* playlistText = "#EXTM3U\n"
                           "#EXTINF:-1 tvg-id=\"one.test\" group-title=\"News\",One\nhttp://media.test/1.ts\n"
                           "#EXTINF:-1 group-title=\"Kids\",Two\nhttp://media.test/2.ts\n"
                           "#EXTINF:-1 group-title=\"News\",Three\nhttp://media.test/3.ts\n";

// The times are relative to the moment of the call, so one programme is always running and one is
// still to come. At 12:00 UTC, t(-1) gives 11:00 and t(1) gives 13:00, the end of the first and
// the start of the second.
QByteArray guideText() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto t = [&](int hours) { return now.addSecs(hours * 3600).toString("yyyyMMddhhmmss") + " +0000"; };
    return ("<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>"
            "<programme channel=\"one.test\" start=\"" +
            t(-1) + "\" stop=\"" + t(1) +
            "\"><title>Now</title></programme>"
            "<programme channel=\"one.test\" start=\"" +
            t(1) + "\" stop=\"" + t(2) +
            "\"><title>Next</title></programme>"
            "</tv>")
        .toUtf8();
}
// A disk that is nearly full: every database connection opened while it is set may grow the file by
// a few pages only (SQLite refuses the rest with "database or disk is full").
std::atomic<bool> diskNearlyFull{false};
// SQLite calls this for every connection opened while it is registered as an automatic extension.
// The limit is the current size plus 16 pages, so a database of 100 pages may grow to 116. It
// belongs to the connection and is not stored in the file, so connections opened after the flag is
// cleared have no such limit.
int capDatabaseGrowth(sqlite3* db, char**, const sqlite3_api_routines*) {
    if (!diskNearlyFull)
        return SQLITE_OK;
    int pages = 0;
    sqlite3_exec(
        db, "PRAGMA page_count",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : 0;
            // Zero tells SQLite to go on; any other value would abort the query.
            return 0;
        },
        &pages, nullptr);
    const std::string cap = "PRAGMA max_page_count=" + std::to_string(pages + 16);
    sqlite3_exec(db, cap.c_str(), nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

// Everything the cache shows of a provider: per type its records, categories, index and count,
// and the provider's meta record.
QJsonObject cachedState(const QString& id) {
    // Used as a snapshot before and after a load that must fail. Whatever is missing turns into an
    // empty value or a count of -1, so a record that vanishes makes the comparison fail instead of
    // being passed over.
    QJsonObject state;
    for (const ContentType type : {ContentType::Live, ContentType::Vod, ContentType::Series}) {
        const auto file = kelora::waitFor(catalog::getCatalogFile(id, type));
        catalog::PageOptions all;
        // Far above the largest catalogue used here, 8000 movies, so that a single page holds the
        // whole index.
        all.limit = 100000;
        all.skipIndexBuild = true;
        const auto page = kelora::waitFor(catalog::getStreamPage(id, type, all));
        state.insert(
            toText(type),
            QJsonObject{{"version", file ? file->version : QString()},
                        {"streams", file ? file->streams : QJsonArray()},
                        {"categories",
                         kelora::waitFor(catalog::getCachedCategories(id, type)).value_or(QJsonArray())},
                        {"count", double(kelora::waitFor(catalog::getStreamCount(id, type)).value_or(-1))},
                        {"index", page ? page.value().toJson() : QJsonObject()}});
    }
    const auto meta = kelora::waitFor(catalog::getMeta(id));
    // The whole meta record is part of the snapshot, so a failed load may not alter any field that
    // toJson() writes.
    state.insert("meta", meta ? meta->toJson() : QJsonObject());
    return state;
}
} // namespace

class TestLoader : public QObject {
    Q_OBJECT
    QTemporaryDir m_web;
    // Declared in order of dependence, since destruction runs backwards: the settings must outlive
    // the session controller, and m_store the client that was given its address.
    std::unique_ptr<test::TempDataDir> m_data;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::AccountServer> m_account;
    std::unique_ptr<test::FixtureServer> m_web_server;
    SessionStore m_store;
    std::shared_ptr<AccountClient> m_client;
    std::unique_ptr<SessionController> m_session;

    // Adds the owner and the enabled flag to the given fields, so it works only after the signup.
    // A refused record gives an empty id.
    QString createPlaylist(QJsonObject fields) {
        fields.insert("user", m_store.userId());
        fields.insert("enabled", true);
        const auto r = kelora::waitFor(m_client->create("playlists", fields));
        return r ? r.value().value("id").toString() : QString();
    }
    // Counts since the server started and is never reset, so a test either has to be the first to
    // ask for the guide or must compare with an earlier count. Only paths that begin with
    // /guide.xml count; /own-guide.xml does not.
    int guideRequests() {
        int n = 0;
        for (const QJsonValue& r : m_web_server->requests())
            n += r["path"].toString().startsWith("/guide.xml");
        return n;
    }

private slots:
    void initTestCase() {
        {
            // The inner block closes both files, and so writes out their buffers, before the
            // server starts to serve them.
            QFile f(m_web.path() + "/list.m3u");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(playlistText);
            QFile g(m_web.path() + "/guide.xml");
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write(guideText());
        }
        m_data = std::make_unique<test::TempDataDir>();
        m_settings = std::make_unique<Settings>(m_data->path());
        // Takes a plain pointer to the settings, which m_settings keeps alive for the whole run.
        setProxySettings(m_settings.get());
        m_account = std::make_unique<test::AccountServer>();
        m_web_server = std::make_unique<test::FixtureServer>(
            m_web.path(), QStringList{KELORA_FIXTURES_DIR "/xtream_panel.py"});
        QVERIFY(m_account->isRunning() && m_web_server->isRunning());
        m_client = std::make_shared<AccountClient>(&m_store, m_account->url());
        m_session = std::make_unique<SessionController>(m_client, *m_settings);
        kelora::waitFor(m_session->refresh());
        QVERIFY(kelora::waitFor(m_session->signup("loader@example.com", "Loader pw 1!")).isOk());
        // Installed last, so messages from the set-up still go to the usual handler and logLines
        // holds only what the tests cause.
        qInstallMessageHandler(captureLog);
    }
    void cleanupTestCase() { kelora::waitFor(m_session->logout()); }
    void init() { logLines.clear(); }

    void xtreamFirstAndUnchangedFetch() {
        const QString id = createPlaylist({{"name", "Panel"},
                                           {"type", "xstream"},
                                           {"url", m_web_server->url("/")},
                                           {"username", "alice"},
                                           {"password", "s3cret"}});
        QStringList steps;
        // Joins the step and its value, so the order and the values are checked in one list: each
        // part reports 0 when it begins and 1 when it ends, for example "live0" then "live1".
        const ProgressFn progress = [&](const QString& step, int v) { steps << step + QString::number(v); };
        const auto first = kelora::waitFor(loadAndCacheData(m_client, id, progress));
        QVERIFY2(first.isOk(), qPrintable(first.error()));
        QVERIFY(first.value().changed);
        QCOMPARE(first.value().types,
                 (QList<ContentType>{ContentType::Live, ContentType::Vod, ContentType::Series}));
        QCOMPARE(steps, (QStringList{"categories0", "categories1", "live0", "live1", "vod0", "vod1",
                                     "series0", "series1", "done1"}));
        const auto meta = kelora::waitFor(catalog::getMeta(id));
        QVERIFY(meta);
        QCOMPARE(meta->live_count, 2);
        QCOMPARE(meta->vod_count, 2);
        QCOMPARE(meta->series_count, 1);
        QCOMPARE(meta->password.value_or(""), u"s3cret"_s);
        QCOMPARE(kelora::waitFor(catalog::getStreams(id, ContentType::Live)).size(), 2);
        QCOMPARE(kelora::waitFor(catalog::getStreamCount(id, ContentType::Vod)), 2);

        // The stamps of the two loads are compared below and must differ, so some milliseconds
        // have to pass between them.
        QTest::qWait(5); // a later stamp
        // With the log emptied, the three "version unchanged" lines can only come from the second
        // load.
        logLines.clear();
        const auto second = kelora::waitFor(loadAndCacheData(m_client, id));
        QVERIFY(second.isOk());
        QVERIFY(!second.value().changed);
        QVERIFY(second.value().types.isEmpty());
        for (const char* type : {"live", "vod", "series"})
            QVERIFY2(
                logLines.contains(u"[provider-data] %1: %2: version unchanged, using cache"_s.arg(id, type)),
                qPrintable(logLines.join('\n')));
        const auto again = kelora::waitFor(catalog::getMeta(id));
        // Even when nothing changed the load renews the fetch stamp, while the counts stay as they
        // were.
        QVERIFY(again->last_fetched_at != meta->last_fetched_at);
        QCOMPARE(again->vod_count, 2);
        for (const QString& line : logLines)
            QVERIFY2(!line.contains("s3cret"), qPrintable(line));
    }

    void m3uKeepsOldMovieAndSeriesCounts() {
        const QString id =
            createPlaylist({{"name", "List"}, {"type", "m3u"}, {"url", m_web_server->url("/list.m3u")}});
        const auto r = kelora::waitFor(loadAndCacheData(m_client, id));
        QVERIFY2(r.isOk(), qPrintable(r.error()));
        // An M3U provider reports live channels only; the other two types are not even listed as
        // changed.
        QCOMPARE(r.value().types, QList<ContentType>{ContentType::Live});
        auto meta = kelora::waitFor(catalog::getMeta(id));
        QCOMPARE(meta->live_count, 3);
        QVERIFY(!meta->vod_count && !meta->series_count);
        // Counts of types an M3U provider never fetches keep whatever was stored before.
        meta->vod_count = 7;
        meta->series_count = 8;
        // 7 and 8 are numbers this playlist could not produce, so finding them after the next load
        // shows that they were carried over from the stored record.
        kelora::waitFor(catalog::putMeta(*meta));
        QVERIFY(kelora::waitFor(loadAndCacheData(m_client, id)).isOk());
        meta = kelora::waitFor(catalog::getMeta(id));
        QCOMPARE(meta->vod_count, 7);
        QCOMPARE(meta->series_count, 8);
    }

    void xtreamWithoutPasswordIsSkipped() {
        const QString id = createPlaylist(
            {{"name", "NoPw"}, {"type", "xstream"}, {"url", m_web_server->url("/")}, {"username", "alice"}});
        const auto r = kelora::waitFor(loadAndCacheData(m_client, id));
        // Missing credentials count as a skip and not as a failure: the result is fine, nothing is
        // marked as changed, and neither a meta record nor a catalogue version is left in the
        // cache.
        QVERIFY(r.isOk());
        QVERIFY(!r.value().changed);
        QVERIFY(logLines.contains(u"[provider-data] %1: Skipping — no username/password stored"_s.arg(id)));
        QVERIFY(!kelora::waitFor(catalog::getMeta(id)));
        QVERIFY(!kelora::waitFor(catalog::getCatalogVersion(id, ContentType::Live)));
    }

    void failingProviderKeepsPreviousData() {
        const QString id = createPlaylist({{"name", "Flaky"},
                                           {"type", "xstream"},
                                           {"url", m_web_server->url("/")},
                                           {"username", "alice"},
                                           {"password", "s3cret"}});
        ProviderDataModel model(m_client);
        QVERIFY(kelora::waitFor(model.fetchOne(id, "Flaky")).ok);
        QCOMPARE(model.dataByPlaylist().value(id).streams.size(), 2);
        // The panel refuses this username, so the second fetch fails while the model still holds
        // the data of the first.
        QVERIFY(kelora::waitFor(m_client->update("playlists", id, {{"username", "forbidden"}})).isOk());
        const FetchOutcome failed = kelora::waitFor(model.fetchOne(id, "Flaky"));
        QVERIFY(!failed.ok);
        QVERIFY(!failed.error.isEmpty());
        // A failed fetch must leave the data in memory alone, both streams and categories, or the
        // lists would go blank after a passing fault.
        QCOMPARE(model.dataByPlaylist().value(id).streams.size(), 2);
        QCOMPARE(model.dataByPlaylist().value(id).categories.size(), 2);
    }

    void staleGuidesAreFetchedFreshOnesRead() {
        const QString id = createPlaylist({{"name", "Guide"},
                                           {"type", "m3u"},
                                           {"url", m_web_server->url("/list.m3u")},
                                           {"epg_url", m_web_server->url("/guide.xml")}});
        ProviderDataModel model(m_client);
        const auto metas = kelora::waitFor(listProviderMetas(m_client)).value();
        // fetchAll() gets this one provider only, since the account also holds those of earlier
        // tests.
        QList<ProviderMeta> only;
        for (const ProviderMeta& m : metas)
            if (m.id == id)
                only << m;
        QCOMPARE(only.size(), 1);

        kelora::waitFor(model.fetchAll(only)); // no stamp yet: fetched
        QCOMPARE(guideRequests(), 1);
        QCOMPARE(model.epgByPlaylist().value(id).size(), 2);

        // Moves the guide's stamp back by whole hours. The record is read afresh each time,
        // because fetchAll() may have rewritten it since the last call.
        const auto setAge = [&](int hours) {
            auto meta = kelora::waitFor(catalog::getMeta(id));
            meta->epg_last_fetched_at =
                QDateTime::currentDateTimeUtc().addSecs(-hours * 3600).toString(Qt::ISODateWithMs);
            kelora::waitFor(catalog::putMeta(*meta));
        };
        // Seven hours is still fresh: the request count stays at 1, and the two programmes come
        // from the cache.
        setAge(7);
        kelora::waitFor(model.fetchAll(only));
        QCOMPARE(guideRequests(), 1); // from the cache
        QCOMPARE(model.epgByPlaylist().value(id).size(), 2);
        // Some milliseconds pass before the stamp is judged, so the age is then slightly over
        // eight hours and counts as stale whether or not the limit itself is included.
        setAge(8);
        kelora::waitFor(model.fetchAll(only));
        QCOMPARE(guideRequests(), 2);
        // One storage line for each of the three fetchAll() calls, whether the guide was fetched
        // or read.
        QVERIFY(logLines.filter("[provider-data] Storage: ").size() == 3);
    }

    // An M3U playlist that names its own guide in its header, with a channel whose guide is moved
    // by two hours and that keeps an archive.
    void playlistsOwnGuideAndShift() {
        // Rounds down to the full minute and adds an hour: 1000 seconds become 960, then 4560.
        const qint64 start = QDateTime::currentSecsSinceEpoch() / 60 * 60 + 3600;
        const auto stamp = [](qint64 s) {
            return QDateTime::fromSecsSinceEpoch(s, Qt::UTC).toString("yyyyMMddhhmmss");
        };
        {
            QFile g(m_web.path() + "/own-guide.xml");
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write(("<tv><programme channel=\"one.test\" start=\"" + stamp(start) + " +0000\" stop=\"" +
                     stamp(start + 1800) +
                     " +0000\"><title>Shifted</title></programme>"
                     "<programme channel=\"two.test\" start=\"" +
                     stamp(start) + " +0000\" stop=\"" + stamp(start + 1800) +
                     " +0000\"><title>Kept</title></programme></tv>")
                        .toUtf8());
            QFile l(m_web.path() + "/headed.m3u");
            QVERIFY(l.open(QIODevice::WriteOnly));
            l.write(
                ("#EXTM3U x-tvg-url=\"" + m_web_server->url("/own-guide.xml") +
                 "\"\n"
                 "#EXTINF:-1 tvg-id=\"one.test\" tvg-shift=\"2\" catchup=\"shift\" catchup-days=\"2\",One\n"
                 "http://media.test/1.ts\n#EXTINF:-1 tvg-id=\"two.test\",Two\nhttp://media.test/2.ts\n")
                    .toUtf8());
        }
        const QString id =
            createPlaylist({{"name", "Headed"}, {"type", "m3u"}, {"url", m_web_server->url("/headed.m3u")}});
        ProviderDataModel model(m_client);
        QList<ProviderMeta> only;
        for (const ProviderMeta& m : kelora::waitFor(listProviderMetas(m_client)).value())
            if (m.id == id)
                only << m;
        QCOMPARE(only.size(), 1);
        kelora::waitFor(model.fetchAll(only));
        // The address from the header is stored in a field of its own, apart from the one the user
        // can fill in.
        QCOMPARE(kelora::waitFor(catalog::getMeta(id))->playlist_epg_url.value_or(QString()),
                 m_web_server->url("/own-guide.xml"));
        // Keyed by title, so the order in which the programmes are stored does not matter.
        QMap<QString, qint64> starts;
        for (const QJsonValue& p : model.epgByPlaylist().value(id))
            starts.insert(p["title"].toString(), p["start"].toInteger());
        // tvg-shift="2" moves the first channel's programme by 2 * 3600 = 7200 seconds. The second
        // channel has no shift and keeps its time, so the shift applies per channel and not to the
        // whole guide.
        QCOMPARE(starts, (QMap<QString, qint64>{{"Shifted", start + 7200}, {"Kept", start}}));
        const QJsonObject one = kelora::waitFor(catalog::getStreams(id, ContentType::Live)).at(0).toObject();
        QCOMPARE(one["catchup"].toString(), u"shift"_s);
        // The days of catchup-days end up in the field tv_archive_duration.
        QCOMPARE(one["tv_archive_duration"].toInt(), 2);
    }

    // A guide that a playlist names is fetched only from outside addresses, unless it is on the
    // playlist's own host; the same address typed by the user is the user's word. guide.test is
    // pinned to loopback and not a listed test name.
    void playlistsGuideIsJudgedByAddress_data() {
        QTest::addColumn<QString>("named"); // host of the header's guide, or none
        QTest::addColumn<QString>("typed"); // host of the user's guide, or none
        QTest::addColumn<bool>("fetched");
        QTest::newRow("named, a name for loopback") << "guide.test"
                                                    << "" << false;
        // An address found in both places still counts as named by the playlist, so copying it
        // into the user's field does not lift the check.
        QTest::newRow("named, copied into the user's field") << "guide.test"
                                                             << "guide.test" << false;
        QTest::newRow("named, a listed test name") << "media.test"
                                                   << "" << true;
        QTest::newRow("named, the playlist's own host") << "127.0.0.1"
                                                        << "" << true;
        QTest::newRow("typed by the user") << ""
                                           << "guide.test" << true;
    }
    void playlistsGuideIsJudgedByAddress() {
        QFETCH(QString, named);
        QFETCH(QString, typed);
        QFETCH(bool, fetched);
        const QString port = QString::number(m_web_server->port());
        // Adds guide.test to the server's own entry in the form host:port:address. It has to be
        // set before the fetch, so that the name leads to the local server and a request that
        // should not happen would be counted.
        qputenv("KELORA_TEST_RESOLVE",
                (m_web_server->resolveEntry() + ",guide.test:" + port + ":127.0.0.1").toUtf8());
        const auto guideOn = [&](const QString& host) {
            return "http://" + host + ":" + port + "/guide.xml";
        };
        // The function runs once for each data row; the counter gives every row a playlist file of
        // its own, judged-1 to judged-5.
        static int row = 0;
        const QString file = u"/judged-%1.m3u"_s.arg(++row);
        {
            QFile l(m_web.path() + file);
            QVERIFY(l.open(QIODevice::WriteOnly));
            // This header uses url-tvg where the test before uses x-tvg-url; both attributes are
            // read as the playlist's guide.
            const QString header =
                named.isEmpty() ? u"#EXTM3U\n"_s : "#EXTM3U url-tvg=\"" + guideOn(named) + "\"\n";
            l.write((header + "#EXTINF:-1 tvg-id=\"one.test\",One\nhttp://media.test/1.ts\n").toUtf8());
        }
        QJsonObject fields{{"name", "Judged"}, {"type", "m3u"}, {"url", m_web_server->url(file)}};
        if (!typed.isEmpty())
            fields.insert("epg_url", guideOn(typed));
        const QString id = createPlaylist(fields);
        QVERIFY(!id.isEmpty());
        QList<ProviderMeta> only;
        for (const ProviderMeta& m : kelora::waitFor(listProviderMetas(m_client)).value())
            if (m.id == id)
                only << m;
        QCOMPARE(only.size(), 1);
        // Earlier tests and rows have already asked for this guide, so only the difference counts.
        const int before = guideRequests();
        ProviderDataModel model(m_client);
        kelora::waitFor(model.fetchAll(only));
        QCOMPARE(guideRequests() - before, fetched ? 1 : 0);
        // A refused guide leaves no programmes, and the log below must name the provider it failed
        // for.
        QCOMPARE(model.epgByPlaylist().value(id).isEmpty(), !fetched);
        if (!fetched)
            QVERIFY2(!logLines.filter("EPG fetch failed for " + id).isEmpty(),
                     qPrintable(logLines.join('\n')));
        qunsetenv("KELORA_TEST_RESOLVE");
        // Removed so that the start-ups in later tests do not load these providers as well.
        QVERIFY(kelora::waitFor(m_client->remove("playlists", id)).isOk());
    }

    void mainModelStartUpAndFavourites() {
        MainDataModel main(m_client);
        QSignalSpy finished(&main, &MainDataModel::startUpFinished);
        QVERIFY(finished.wait(60000));
        // Counts the providers that earlier tests left in the account, so this test depends on
        // their having run.
        QVERIFY(main.playlists().size() >= 4);
        QString panelId;
        for (const ProviderMeta& p : main.playlists())
            if (p.name == "Panel")
                panelId = p.id;
        QCOMPARE(main.providerData().dataByPlaylist().value(panelId).streams.size(), 2);
        const QJsonObject channel =
            main.providerData().dataByPlaylist().value(panelId).streams.at(0).toObject();
        kelora::waitFor(main.toggleChannelFavorite(panelId, channel));
        QCOMPARE(main.favoritesByPlaylist().value(panelId).size(), 1);
        // The second toggle takes the favourite away again and leaves the account as it was.
        kelora::waitFor(main.toggleChannelFavorite(panelId, channel));
        QVERIFY(main.favoritesByPlaylist().value(panelId).isEmpty());
        QVERIFY(main.currentTime().isValid());
    }

    // A reply that breaks off or has the wrong shape must not replace the cached catalogue with an
    // empty one.
    void brokenRepliesKeepTheCatalogue_data() {
        // The first column is a username as well: the panel picks its way of failing by it. The
        // second is a pattern for the error text.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("error");
        QTest::newRow("JSON cut off") << "cutoff"
                                      << "^Unreadable reply fetching get_vod_streams$";
        // This message is a fixed text, so it is escaped to keep its punctuation from being read
        // as pattern signs.
        QTest::newRow("connection dropped mid-reply")
            << "dropped" << QRegularExpression::escape(provider_text::xtreamUnreachable);
        // Any of the three category lists may be the one reported, so the pattern accepts each of
        // them.
        QTest::newRow("object instead of a list")
            << "shapes"
            << "^Unreadable reply fetching get_(live|vod|series)_categories$";
    }
    void brokenRepliesKeepTheCatalogue() {
        QFETCH(QString, user);
        QFETCH(QString, error);
        const QString id = createPlaylist({{"name", "Broken " + user},
                                           {"type", "xstream"},
                                           {"url", m_web_server->url("/")},
                                           {"username", "alice"},
                                           {"password", "s3cret"}});
        QVERIFY(kelora::waitFor(loadAndCacheData(m_client, id)).isOk());
        const QJsonObject before = cachedState(id);
        // Makes sure the snapshot holds something; two empty states would be equal and prove
        // nothing.
        QCOMPARE(before["vod"]["streams"].toArray().size(), 2);

        // Only the username changes, so the next load works on the same provider id and the same
        // cached catalogue.
        QVERIFY(kelora::waitFor(m_client->update("playlists", id, {{"username", user}})).isOk());
        const auto failed = kelora::waitFor(loadAndCacheData(m_client, id));
        QVERIFY(!failed);
        QVERIFY2(QRegularExpression(error).match(failed.error()).hasMatch(), qPrintable(failed.error()));
        // Compares all three types and not just the one whose reply was broken: when the movie
        // list is cut off, the live channels and series must stay as they were too.
        QCOMPARE(cachedState(id), before);
        QVERIFY(kelora::waitFor(m_client->remove("playlists", id)).isOk());
    }

    // The disk fills up while a bigger catalogue replaces a small one: the load fails with the
    // database's message, and everything cached before is still there.
    void fullDiskKeepsTheCatalogue() {
        QProcess gen;
        // Generates 2000 channels, 8000 movies and 1000 series, which the panel serves to the
        // username "bench". Sixteen more pages cannot hold them.
        gen.start("python3", {KELORA_SOURCE_DIR "/bench/tools/gen-fixtures.py", "xtream",
                              m_web.path() + "/xtream", "2000", "8000", "1000"});
        QVERIFY(gen.waitForFinished(60000) && gen.exitCode() == 0);
        const QString id = createPlaylist({{"name", "Full disk"},
                                           {"type", "xstream"},
                                           {"url", m_web_server->url("/")},
                                           {"username", "alice"},
                                           {"password", "s3cret"}});
        QVERIFY(kelora::waitFor(loadAndCacheData(m_client, id)).isOk());
        // Taken before the limit is set, while the small catalogue is complete.
        const QJsonObject before = cachedState(id);
        QVERIFY(kelora::waitFor(m_client->update("playlists", id, {{"username", "bench"}})).isOk());

        // Registration reaches only connections opened from now on, so it has to come before the
        // load. SQLite wants a function without parameters here but calls it with the three it
        // documents, hence the cast.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(capDatabaseGrowth));
        diskNearlyFull = true;
        logLines.clear();
        const auto failed = kelora::waitFor(loadAndCacheData(m_client, id));
        // Cleared and unregistered before any check, so that cachedState() and the next load open
        // their connections without the limit.
        diskNearlyFull = false;
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(capDatabaseGrowth));

        QVERIFY(!failed);
        QVERIFY2(failed.error().contains("database or disk is full"), qPrintable(failed.error()));
        QVERIFY2(!logLines
                      .filter(QRegularExpression(
                          "^\\[provider-data\\] Failed to cache .*database or disk is full"))
                      .isEmpty(),
                 qPrintable(logLines.join('\n')));
        QCOMPARE(cachedState(id), before);

        // With room again the next load writes the new catalogue whole.
        const auto loaded = kelora::waitFor(loadAndCacheData(m_client, id));
        QVERIFY2(loaded.isOk(), qPrintable(loaded.error()));
        const QJsonObject after = cachedState(id);
        for (const auto& [type, count] : {std::pair{"live", 2000}, {"vod", 8000}, {"series", 1000}}) {
            QCOMPARE(after[type]["streams"].toArray().size(), count);
            QCOMPARE(after[type]["count"].toInteger(), count);
            // The index must be as long as the catalogue itself, which shows that it was rebuilt
            // along with the records.
            QCOMPARE(after[type]["index"]["streams"].toArray().size(), count);
        }
        QVERIFY(kelora::waitFor(m_client->remove("playlists", id)).isOk());
    }

    // A catalogue file found damaged is set aside, the start-up fills a new one from the
    // providers, and the user is told once.
    void damagedCacheIsToldOnce() {
        MainDataModel main(m_client);
        QSignalSpy finished(&main, &MainDataModel::startUpFinished);
        QVERIFY(finished.wait(60000));
        QString panelId;
        for (const ProviderMeta& p : main.playlists())
            if (p.name == "Panel")
                panelId = p.id;
        QCOMPARE(main.cacheNotice(), QString());

        const QString path = catalog::store::databasePath();
        // Emptied first because a write-ahead log can hold newer copies of pages, which would be
        // read in place of the ones overwritten below.
        QVERIFY(catalog::store::attempt(path, [](catalog::db::Connection& c) { c.truncateLog(); }));
        {
            QFile file(path);
            // ReadWrite keeps the rest of the file. WriteOnly would cut it to nothing, and SQLite
            // takes an empty file for a new database, not a damaged one.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The first 4096 bytes include the SQLite header, so the file is no longer recognised
            // as a database.
            file.write(QByteArray(4096, 'x'));
        }
        QSignalSpy told(&main, &MainDataModel::cacheNoticeChanged);
        kelora::waitFor(main.startUp());
        // Keeps the event loop running until the notice arrives, in case it comes after startUp()
        // has finished.
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(main.cacheNotice(), MainDataModel::damagedCacheText);
        QVERIFY(QFile::exists(path + ".damaged"));
        // The old file was set aside, so these two channels can only come from a new fetch.
        QCOMPARE(kelora::waitFor(catalog::getStreams(panelId, ContentType::Live)).size(), 2);

        main.dismissCacheNotice();
        // Neither another start-up of the same model nor a new model may bring the notice back
        // once it has been dismissed.
        kelora::waitFor(main.startUp());
        MainDataModel another(m_client);
        QVERIFY(QSignalSpy(&another, &MainDataModel::startUpFinished).wait(60000));
        // One signal when the notice appeared and one when it was dismissed; a third would mean
        // the user was told twice.
        QCOMPARE(told.size(), 2); // the dismissal
        QCOMPARE(main.cacheNotice(), QString());
        QCOMPARE(another.cacheNotice(), QString());
    }
};

QTEST_GUILESS_MAIN(TestLoader)
#include "tst_loader.moc"
