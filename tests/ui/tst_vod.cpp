/*
 * Checks the models behind the Movies, Series and Downloads pages by driving them as a user would
 * and comparing the texts, lists and states they give. initTestCase() builds the world that the
 * tests share: a catalogue on disk, the servers, a signed-in session, two playlists and one data
 * model. screen() then opens a fresh screen model on that world, and most tests compare its state
 * once settled() is through. Favourites, playback records, downloads and stored settings outlive
 * the single test, so the order of the test functions matters. The same executable also serves as
 * the downloading process that downloadSurvivesRestart() starts and kills.
 */
#include "account/session_controller.h"
#include "account/session_store.h"
#include "account/synced_records.h"
#include "account_server.h"
#include "catalog/provider_data.h"
#include "fixture_server.h"
#include "host/host_bridge.h"
#include "loader/main_data_model.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "player/media_engine.h"
#include "player/playback_state.h"
#include "player_media.h"
#include "provider/transport.h"
#include "test_env.h"
#include "ui/player/vod_player_model.h"
#include "ui/vod/downloads_page_model.h"
#include "ui/vod/vod_details.h"
#include "ui/vod/vod_items.h"
#include "ui/vod/vod_screen_model.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kelora;

namespace {
// Has to return void, because QVERIFY leaves the function with a plain return. A value that is no
// array is written as an object, so anything else than the two would end up as an empty object.
void writeJson(const QString& path, const QJsonValue& value) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(value.isArray() ? QJsonDocument(value.toArray()).toJson()
                            : QJsonDocument(value.toObject()).toJson());
}

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// content.
QStringList titles(const QList<vod::VodItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out << i.title;
    return out;
}

// The id is a number here while the category is text. The screens hand ids out as text, which is
// why the tests look for "2" or "3" and not for a number.
QJsonObject movie(int id, const QString& name, const QString& category, const QString& rating = {},
                  const QString& ext = u"mp4"_s) {
    return {{"stream_id", id},   {"name", name},     {"category_id", category},    {"stream_type", "movie"},
            {"stream_icon", ""}, {"rating", rating}, {"container_extension", ext}, {"added", "1"}};
}

// Takes id and number as raw JSON values, so a test can pass text, a number or null for them. The
// extension is in upper case on purpose of the checks that expect mp4 from it.
QJsonObject episode(const QJsonValue& id, const QJsonValue& num, const QString& title) {
    QJsonObject e{{"id", id},
                  {"title", title},
                  {"container_extension", "MP4"},
                  {"info", QJsonObject{{"duration", "00:40:00"},
                                       {"plot", u"What happens in %1."_s.arg(title)},
                                       {"movie_image", "http://img.test/still.jpg"}}}};
    // A default-made QJsonValue is null, not undefined. Episodes built with QJsonValue() therefore
    // do carry an episode_num, whose value is null; only QJsonValue::Undefined would leave the key
    // out.
    if (!num.isUndefined())
        e.insert("episode_num", num);
    return e;
}

// The app's side of a download in a process of its own: signed in from the stored session on the
// shared data folder, it starts the download of one movie from the Movies screen and runs until
// it is killed, as a quit mid-download would end it. Arguments: account server URL, provider id,
// category id, movie id.
int downloadChild(const QStringList& args) {
    // The return codes 2 to 6 each stand for one step that did not work: arguments, sign-in,
    // start-up, finding the movie, the state of its download. The parent prints the code when the
    // process ends early.
    if (args.size() < 4)
        return 2;
    // The data folder is read from the environment, which a child process inherits from the test,
    // so it is not among the arguments.
    Settings settings(qEnvironmentVariable("KELORA_DATA_DIR"));
    SessionStore store;
    SessionController session(std::make_shared<AccountClient>(&store, args[0]), settings);
    // There is no password in this process. refresh() has to bring the account back from what the
    // parent's session stored, and signedIn() tells whether it did.
    kelora::waitFor(session.refresh());
    if (!session.signedIn())
        return 3;
    HostBridge bridge;
    // initTestCase() makes the same call, but that reaches the parent's memory and not this
    // process.
    detail::setDesktopHostForTesting(true);
    MainDataModel data(session.sharedClient());
    // wait() reports a signal that arrives while it runs the event loop, so the spy is set up and
    // waited on before control goes back to that loop for other reasons.
    QSignalSpy done(&data, &MainDataModel::startUpFinished);
    if (!done.wait(30000))
        return 4;
    VodScreenModel m;
    m.setContentTypeText(u"vod"_s);
    m.setDataModel(&data);
    m.setSession(&session);
    m.setHost(&bridge);
    m.setSettings(&settings);
    // Provider and category are set before shown(), in the order screen() uses, so that the list
    // read after settled() is the one of the requested category.
    m.setSectionState({{"selectedPlaylistId", args[1]}, {"selectedCategoryId", args[2]}});
    m.shown();
    kelora::waitFor(m.settled());
    const QList<vod::VodItem>& items = m.shownItems();
    // openTile() takes a position in the shown list and not an id, so the movie has to be looked
    // up first.
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const vod::VodItem& i) { return i.id == args[3]; });
    if (it == items.end())
        return 5;
    m.openTile(static_cast<int>(it - items.begin()));
    kelora::waitFor(m.settled());
    // downloadAction() does what the label says at that moment: it may start, resume, clean up or
    // delete. With any other label than Download the call below would not start a fresh transfer.
    if (m.downloadLabel() != u"Download"_s)
        return 6;
    m.downloadAction();
    // Keeps the event loop turning so the transfer can go on. Nothing in this function ends the
    // loop, so the process runs until the parent kills it.
    return QCoreApplication::exec();
}
} // namespace

// The Movies and Series view model over real data: an Xtream panel on loopback serving the
// catalogue, the real account server for providers and favourites, and the real host's downloads.
class TestVod : public QObject {
    Q_OBJECT
    QTemporaryDir m_web;
    // Members are destroyed from the bottom up, so the data folder and the settings declared here
    // outlive the session and the data model built on them. Keep that order when adding a member.
    std::unique_ptr<test::TempDataDir> m_data;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::AccountServer> m_account;
    std::unique_ptr<test::FixtureServer> m_panel;
    // The account client inside m_session is given a pointer to this store, so it must stay
    // declared above m_session.
    SessionStore m_store;
    std::unique_ptr<SessionController> m_session;
    std::unique_ptr<MainDataModel> m_dataModel;
    // Shared by the screens that screen() makes and by the Downloads page, which is how the page
    // sees a download that a screen started.
    HostBridge m_bridge;
    // Record ids of the two playlists, handed out by the account server in initTestCase().
    // screen() selects the first; the second is the list with live channels only.
    QString m_xtream, m_m3u;

    // Needs a signed-in session, because the record is tied to the current user. Gives an empty
    // string when the server refuses the record, which initTestCase() checks for both playlists.
    QString createPlaylist(const QJsonObject& fields) {
        QJsonObject f = fields;
        f.insert("user", m_store.userId());
        f.insert("enabled", true);
        const auto r = kelora::waitFor(m_session->client().create("playlists", f));
        return r ? r.value().value("id").toString() : QString();
    }

    // Returns a screen whose first load is through, so callers may read its items at once. A
    // second call stands for a new visit: it shares no state with the first screen except what was
    // stored or cached. The caller owns the result and must drop it before the members it points
    // to go away.
    std::unique_ptr<VodScreenModel> screen(const QString& type, const QString& category = u"all"_s) {
        auto m = std::make_unique<VodScreenModel>();
        m->setContentTypeText(type);
        m->setDataModel(m_dataModel.get());
        m->setSession(m_session.get());
        m->setHost(&m_bridge);
        m->setSettings(m_settings.get());
        m->setSectionState({{"selectedPlaylistId", m_xtream}, {"selectedCategoryId", category}});
        m->shown();
        kelora::waitFor(m->settled());
        return m;
    }

private slots:
    void initTestCase() {
        // Fixes the default locale, so that texts formatted with it, such as the decimal point in
        // 900000.0 GB, do not change with the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The files are named after the actions of the Xtream API, such as the get_vod_info that
        // movieDetailFromThePanel() looks for in the request log.
        const QString x = m_web.filePath(u"xtream/"_s);
        // The live lists are there but empty, since these tests deal with movies and series.
        writeJson(x + "get_live_categories.json", QJsonArray());
        writeJson(x + "get_live_streams.json", QJsonArray());
        // The ids do not follow the expected order: two names hold a year and two do not, so
        // providersAndCategories() can see the years moved to the front and the rest sorted by
        // name.
        writeJson(x + "get_vod_categories.json",
                  QJsonArray{QJsonObject{{"category_id", "1"}, {"category_name", "Drama"}},
                             QJsonObject{{"category_id", "2"}, {"category_name", "Best of 2019"}},
                             QJsonObject{{"category_id", "3"}, {"category_name", "Classics 1999"}},
                             QJsonObject{{"category_id", "4"}, {"category_name", "Action"}}});
        // The three differ in what they lack: Alpha has a year and a rating, Beta a rating but no
        // year, Gamma a year but no rating. Gamma also has its extension in upper case.
        QJsonArray movies{movie(1, u"Alpha (2001)"_s, u"1"_s, u"7.5"_s), movie(2, u"Beta"_s, u"1"_s, u"8"_s),
                          movie(3, u"Gamma (1999)"_s, u"1"_s, u""_s, u"MKV"_s)};
        // Together with the three above this makes 600 movies, more than the 504 that paging()
        // loads. The numbers are padded to three digits so that title order is also number order,
        // and category 4 keeps the fillers out of the small category 1.
        for (int i = 0; i < 597; ++i)
            movies.append(movie(100 + i, u"Filler %1"_s.arg(i, 3, 10, QChar(u'0')), u"4"_s));
        writeJson(x + "get_vod_streams.json", movies);
        writeJson(x + "get_series_categories.json",
                  QJsonArray{QJsonObject{{"category_id", "20"}, {"category_name", "Shows"}}});
        // Show B has no run time here and no entry in the episode file below, so it is the series
        // for which the screen must report that no episodes were found.
        writeJson(x + "get_series.json",
                  QJsonArray{QJsonObject{{"series_id", 301},
                                         {"name", "Show A"},
                                         {"category_id", "20"},
                                         {"episode_run_time", "45"},
                                         {"releaseDate", "2010-05-01"},
                                         {"cover", ""}},
                             QJsonObject{{"series_id", 302}, {"name", "Show B"}, {"category_id", "20"}}});
        // Covers the odd shapes of an episode list: season 2 has episode 5 ahead of episode 1,
        // season 1 has null numbers and blank titles, season 0 holds a special and season 3 is
        // empty. The cover of season 2 comes in a separate list and is joined by season_number.
        writeJson(
            x + "get_series_info.json",
            QJsonObject{
                {"301",
                 QJsonObject{{"info", QJsonObject{{"plot", "Two friends and a van."},
                                                  {"cast", "Ann, Bo"},
                                                  {"genre", "Comedy"},
                                                  {"rating", "8.1"}}},
                             {"seasons", QJsonArray{QJsonObject{{"season_number", 2},
                                                                {"cover", "http://img.test/s2.jpg"}}}},
                             {"episodes", QJsonObject{{"2", QJsonArray{episode("s2e5", 5, u"Pilot"_s),
                                                                       episode("s2e1", 1, u"Opening"_s)}},
                                                      {"1", QJsonArray{episode(11, QJsonValue(), u"First"_s),
                                                                       episode(12, QJsonValue(), u""_s),
                                                                       episode(13, QJsonValue(), u"Third"_s),
                                                                       episode(14, QJsonValue(), u" "_s)}},
                                                      {"0", QJsonArray{episode("sp", 1, u"Special"_s)}},
                                                      {"3", QJsonArray()}}}}}});

        // The answers are keyed by movie id. 6300 seconds are 105 minutes, shown as 1h 45m. Movie
        // 1 has no rating here, so the one from the catalogue entry must show; movie 2 has a plot
        // and nothing else.
        writeJson(x + "get_vod_info.json",
                  QJsonObject{{"1", QJsonObject{{"info", QJsonObject{{"plot", "A heist goes wrong."},
                                                                     {"genre", "Crime"},
                                                                     {"director", "Dee Rector"},
                                                                     {"cast", "Ann, Bo"},
                                                                     {"releasedate", "2001-02-03"},
                                                                     {"duration_secs", 6300},
                                                                     {"youtube_trailer", "abcDEF12345"}}}}},
                              {"2", QJsonObject{{"info", QJsonObject{{"plot", "Beta's plot."}}}}}});

        // The folder comes first, because the settings are made on its path and the session later
        // on those settings.
        m_data = std::make_unique<test::TempDataDir>();
        m_settings = std::make_unique<Settings>(m_data->path());
        m_account = std::make_unique<test::AccountServer>();
        m_panel = std::make_unique<test::FixtureServer>(m_web.path(),
                                                        QStringList{KELORA_FIXTURES_DIR "/xtream_panel.py"});
        // Both servers are separate from the models under test; without them each later step would
        // fail with a less telling message.
        QVERIFY(m_account->isRunning() && m_panel->isRunning());
        // Downloads refuse loopback addresses: the panel and its media go by a name, through the
        // host's HTTP client.
        qputenv("KELORA_TEST_RESOLVE", m_panel->resolveEntry().toUtf8());
        detail::setDesktopHostForTesting(true);
        // Movie 3 is a real Matroska file, which the app's own player must play once downloaded.
        const QString mediaDir = m_web.filePath(u"media"_s);
        // The test goes on if the returned value is empty, which is how the helper reports that
        // the media were made.
        QVERIFY(test::makePlayerMedia(mediaDir).isEmpty());
        // Movie addresses have the form movie/user/password/id.extension, so the folders must
        // match the user name and password of the Panel playlist created below.
        QDir().mkpath(m_web.filePath(u"movie/bench/s3cret"_s));
        // The catalogue says MKV while the file is stored in lower case, so on a case-sensitive
        // file system the download works if the address is built with the lower-case extension.
        QVERIFY(QFile::copy(mediaDir + u"/eac3.mkv"_s, m_web.filePath(u"movie/bench/s3cret/3.mkv"_s)));
        for (const char* file : {"movie/bench/s3cret/1.mp4"}) {
            QDir().mkpath(QFileInfo(m_web.filePath(QString::fromLatin1(file))).path());
            QFile media(m_web.filePath(QString::fromLatin1(file)));
            QVERIFY(media.open(QIODevice::WriteOnly));
            // 3 MiB of one repeated byte are enough to check a download by its size. This is no
            // playable film, so downloads() checks for Alpha that the player view opens and leaves
            // real playback to movie 3.
            media.write(QByteArray(3 * 1048576, 'k'));
        }
        m_session = std::make_unique<SessionController>(
            std::make_shared<AccountClient>(&m_store, m_account->url()), *m_settings);
        kelora::waitFor(m_session->refresh());
        // The account must exist before createPlaylist() is called, since the playlists are stored
        // under its user id.
        QVERIFY(kelora::waitFor(m_session->signup("vod@example.com", "Vod pw 12!")).isOk());
        // The list without movies or series comes first, as a user's live-only playlist may.
        QFile m3u(m_web.filePath(u"live.m3u"_s));
        QVERIFY(m3u.open(QIODevice::WriteOnly));
        m3u.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://media.test/1.ts\n");
        // Closing writes out what is still buffered, so the panel can serve the full list as soon
        // as the playlist exists.
        m3u.close();
        m_m3u = createPlaylist({{"name", "List"}, {"type", "m3u"}, {"url", m_panel->url("/live.m3u")}});
        m_xtream = createPlaylist({{"name", "Panel"},
                                   {"type", "xstream"},
                                   {"url", m_panel->namedUrl("/")},
                                   {"username", "bench"},
                                   {"password", "s3cret"}});
        QVERIFY(!m_xtream.isEmpty() && !m_m3u.isEmpty());

        // Made after the playlists, so that its start-up finds both. The tests below rely on the
        // catalogue that has been fetched by the time startUpFinished arrives.
        m_dataModel = std::make_unique<MainDataModel>(m_session->sharedClient());
        QSignalSpy done(m_dataModel.get(), &MainDataModel::startUpFinished);
        QVERIFY(done.wait(30000));
    }
    // The data model shares the account client of the session, so it goes away before the session
    // logs out.
    void cleanupTestCase() {
        m_dataModel.reset();
        kelora::waitFor(m_session->logout());
    }

    void categoryYearOrder() {
        const QJsonArray ordered = VodCatalog::yearOrdered(
            {QJsonObject{{"category_id", "a"}, {"category_name", "Drama"}},
             QJsonObject{{"category_id", "b"}, {"category_name", "Best of 2019"}},
             QJsonObject{{"category_id", "c"}, {"category_name", "Action"}},
             QJsonObject{{"category_id", "d"}, {"category_name", "Classics 1999"}},
             QJsonObject{{"category_id", "e"}, {"category_name", "Top2020s"}}, // not a whole word
             QJsonObject{{"category_id", "f"}, {"category_name", "Also 2019"}}});
        QStringList ids;
        for (const QJsonValue& c : ordered)
            ids << c.toObject().value("category_id").toString();
        // Names with a year come first, newest year first: 2019, 2019, 1999. The two from 2019
        // keep their input order, b before f, although "Also" would sort ahead of "Best". The rest
        // follows by name: Action, Drama, Top2020s.
        QCOMPARE(ids, (QStringList{"b", "f", "d", "c", "a", "e"}));
    }

    void sortModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("order");
        // Beta has no year. It stays last here and in the row below, so turning the direction
        // round does not bring items without a value to the front.
        QTest::newRow("year newest") << "year_desc" << QStringList{"Alpha (2001)", "Gamma (1999)", "Beta"};
        QTest::newRow("year oldest") << "year_asc" << QStringList{"Gamma (1999)", "Alpha (2001)", "Beta"};
        // Beta has 8, Alpha 7.5 and Gamma nothing. As with the years, the missing rating comes
        // last in both directions.
        QTest::newRow("rating highest")
            << "rating_desc" << QStringList{"Beta", "Alpha (2001)", "Gamma (1999)"};
        QTest::newRow("rating lowest") << "rating_asc" << QStringList{"Alpha (2001)", "Beta", "Gamma (1999)"};
        QTest::newRow("title z-a") << "title_desc" << QStringList{"Gamma (1999)", "Beta", "Alpha (2001)"};
        // With no duration on any item there is nothing to compare, and the order falls back to
        // the title from A to Z.
        QTest::newRow("duration, none")
            << "duration_desc" << QStringList{"Alpha (2001)", "Beta", "Gamma (1999)"};
    }
    // The input order Beta, Gamma, Alpha equals none of the expected orders, so a sort that leaves
    // the list alone fails in every row.
    void sortModes() {
        QFETCH(QString, mode);
        QFETCH(QStringList, order);
        QList<vod::VodItem> items;
        for (const char* name : {"Beta", "Gamma (1999)", "Alpha (2001)"}) {
            QJsonObject r{{"stream_id", name}, {"name", name}};
            if (QLatin1String(name) == "Alpha (2001)"_L1)
                r.insert("rating", "7.5");
            // The rating has a star in front of the number. It has to be read as 8 to rank above
            // 7.5; taken as unreadable it would put Beta last.
            if (QLatin1String(name) == "Beta"_L1)
                r.insert("rating", "★ 8");
            items << vod::makeItem(ContentType::Vod, r);
        }
        // Checked first because the lines below dereference the optional.
        QVERIFY(vod::sortModeFromId(mode));
        QCOMPARE(vod::sortModeId(*vod::sortModeFromId(mode)), mode); // the stored text reads back
        vod::sortItems(items, *vod::sortModeFromId(mode));
        QCOMPARE(titles(items), order);
    }

    // movieDuration() takes minutes, as a number or as text, and hands text it cannot read back
    // unchanged. durationMinutes() goes the other way, from the shown text to minutes.
    void durations() {
        QCOMPARE(vod::movieDuration(105), u"1h 45m"_s);
        QCOMPARE(vod::movieDuration(u"45"_s), u"45m"_s);
        QCOMPARE(vod::movieDuration(u"n/a"_s), u"n/a"_s);
        QCOMPARE(vod::movieDuration(u"1e300"_s), u"1e300"_s); // no overflowing conversion
        QCOMPARE(vod::seriesDuration(u"45"_s), u"45m episodes"_s);
        // The duration sort needs a number from what is displayed. "1h 45m" gives 60 + 45 = 105,
        // and "2H" gives 120, so the letter case does not matter.
        QCOMPARE(vod::durationMinutes(u"45m episodes"_s), std::optional<double>(45));
        QCOMPARE(vod::durationMinutes(u"1h 45m"_s), std::optional<double>(105));
        QCOMPARE(vod::durationMinutes(u"2H"_s), std::optional<double>(120));
        // Empty text gives no value instead of 0, so an unknown duration is not taken for the
        // shortest one.
        QCOMPARE(vod::durationMinutes(u""_s), std::nullopt);
    }

    // Feeds buildSeasons() with the seasons out of order, a season 0 and an empty season 4. The
    // empty one must vanish, and season 0 keeps its bare number as the label.
    void seasonsAndEpisodeNumbers() {
        const QJsonObject episodes{
            {"2", QJsonArray{episode("b", 5, u"Pilot"_s)}},
            {"1", QJsonArray{episode("x", QJsonValue(), u"A"_s), episode("y", 0, u"B"_s),
                             episode("z", "7", u"C"_s), episode("w", QJsonValue(), u"  "_s)}},
            {"0", QJsonArray{episode("s", 1, u"Special"_s)}},
            {"4", QJsonArray()}};
        const auto seasons = vod::buildSeasons(episodes);
        QStringList labels;
        for (const auto& s : seasons)
            labels << s.label;
        QCOMPARE(labels, (QStringList{"0", "Season 1", "Season 2"}));
        QStringList s1;
        for (const auto& e : seasons[1].episodes)
            s1 << u"%1:%2"_s.arg(e.episodeNum).arg(e.title);
        // An episode whose number is null or 0 takes its place in the list: A is first and gets 1,
        // B is second and gets 2, the blank one is fourth and gets 4. "7" is read from text.
        // Sorted by number this gives 1, 2, 4, 7, and the blank title becomes "Episode 4".
        QCOMPARE(s1, (QStringList{"1:A", "2:B", "4:Episode 4", "7:C"}));
        QCOMPARE(seasons[1].episodes.first().extension, u"mp4"_s);
    }

    // The four built-in entries lead, the panel's categories follow in the order that
    // categoryYearOrder() checks. Categories without a movie, such as "Best of 2019", are listed
    // too.
    void providersAndCategories() {
        auto m = screen(u"vod"_s);
        // The M3U list has no movies in its cache; a provider without a count stays.
        QVERIFY(m->providerIds().contains(m_xtream));
        QStringList names;
        for (const auto& d : m->categoryDescriptors())
            names << d.name;
        QCOMPARE(names, (QStringList{"My list", "History", "Downloaded", "All movies", "Best of 2019",
                                     "Classics 1999", "Action", "Drama"}));
        // No durations: six sort modes, and a stored duration mode falls back.
        QVERIFY(!m->durationModesOffered());
        // The movies in the fixture carry no duration, so the two duration modes are left out of
        // the menu.
        QCOMPARE(m->sortOptions()->count(), 6);
        m->setSortMode(vod::SortMode::DurationAsc);
        QCOMPARE(m->sortMode(), vod::SortMode::TitleAsc);
        // Reads the settings file through a store of its own, so the check sees what was written
        // and not what m_settings holds in memory. The value is kept as JSON, hence the quotes
        // inside the text.
        QCOMPARE(SettingsStore(AppPaths::settingsFile(m_data->path())).get(Settings::moviesSortModeKey),
                 std::optional<QString>(u"\"title_asc\""_s));
    }

    // 24 first, then 240 at once (focus 0 lies within 72 of 24); with 264 loaded the next page
    // waits for focus 192.
    void paging() {
        auto m = screen(u"vod"_s);
        QCOMPARE(m->loadedCount(), 264);
        QVERIFY(m->hasMore());
        // One short of the threshold: 191 + 72 = 263 is still below the 264 loaded items, so
        // nothing more may load.
        m->setFocusedIndex(191);
        kelora::waitFor(m->settled());
        QCOMPARE(m->loadedCount(), 264);
        // 192 + 72 = 264 reaches the end of the loaded part, so the next 240 arrive and make 504
        // of the 600.
        m->setFocusedIndex(192);
        kelora::waitFor(m->settled());
        QCOMPARE(m->loadedCount(), 504);
        // The index counts from 0 and the text from 1, so index 192 reads as 193.
        QCOMPARE(m->positionText(), u"193 / 504"_s);
    }

    void xtreamCategoryAndUnknownCategory() {
        auto m = screen(u"vod"_s, u"1"_s);
        QCOMPARE(m->heading(), u"Drama"_s);
        QCOMPARE(titles(m->shownItems()), (QStringList{"Alpha (2001)", "Beta", "Gamma (1999)"}));
        m->setSortMode(vod::SortMode::YearDesc);
        QCOMPARE(titles(m->shownItems()), (QStringList{"Alpha (2001)", "Gamma (1999)", "Beta"}));
        // The sort mode is stored in the shared settings. Later tests open tiles by position and
        // count on title order, for instance on Beta being tile 1, so the mode is put back.
        m->setSortMode(vod::SortMode::TitleAsc);

        // A category id that the provider does not have falls back to the full list, while a
        // built-in one such as my-list is kept even though it holds nothing yet.
        auto gone = screen(u"vod"_s, u"no-such-category"_s);
        QCOMPARE(gone->selectedCategoryId(), u"all"_s);
        auto mine = screen(u"vod"_s, u"my-list"_s);
        QCOMPARE(mine->selectedCategoryId(), u"my-list"_s);
    }

    void myListAndHistory() {
        auto m = screen(u"vod"_s, u"1"_s);
        m->openTile(1); // Beta
        QCOMPARE(m->favoriteLabel(), u"Add to My list"_s);
        m->toggleFavorite();
        // The favourite is saved on the account server, so the label is compared after the save
        // has settled.
        kelora::waitFor(m->settled());
        QCOMPARE(m->favoriteLabel(), u"Remove from My list"_s);

        PlaybackStateStore playback(*m_settings);
        int n = 0;
        // Replaces the clock with one that moves on by a second per call, so two starts in the
        // same real second still have a clear order. The single digit in the pattern is enough for
        // ten calls.
        playback.setClock([&n] { return u"2026-01-01T00:00:0%1.000Z"_s.arg(n++); });
        // Movie 1 gets the later time stamp and is the one expected at the head of the history
        // below.
        for (const char* id : {"3", "1"})
            playback.markPlaybackStarted(
                {m_xtream, ContentType::Vod, QString::fromLatin1(id), u"t"_s, {}, {}, {}, {}, {}});

        auto mine = screen(u"vod"_s, u"my-list"_s);
        QCOMPARE(titles(mine->shownItems()), QStringList{"Beta"});
        // No tile was opened in this screen, so this acts on the focused item, the one movie in
        // the list. Taking it out must empty the open list and not just the next one.
        mine->toggleFavorite();
        kelora::waitFor(mine->settled());
        QVERIFY(mine->shownItems().isEmpty());
        QCOMPARE(mine->emptyText(), u"No movies in this category"_s);

        auto history = screen(u"vod"_s, u"history"_s);
        QCOMPARE(titles(history->shownItems()), (QStringList{"Alpha (2001)", "Gamma (1999)"}));
    }

    void seriesEpisodesAndLastWatched() {
        auto m = screen(u"series"_s, u"20"_s);
        QCOMPARE(titles(m->shownItems()), (QStringList{"Show A", "Show B"}));
        // Made from the episode_run_time of 45 in the series list, before any episode has been
        // read.
        QCOMPARE(m->shownItems().first().duration, u"45m episodes"_s);
        m->openTile(0);
        kelora::waitFor(m->settled());
        QStringList seasons;
        for (const auto& row : m->seriesEpisodes()->seasons()->rows())
            seasons << row.value("label").toString();
        // Season 3 is in the panel's answer without episodes and is left out, so positions in this
        // list are not season numbers as such.
        QCOMPARE(seasons, (QStringList{"0", "Season 1", "Season 2"}));
        // Opening a series that was not watched selects the first episode of the first season,
        // which is the special in season 0.
        QCOMPARE(m->detailSubtitle(), u"S0 E1 · Special"_s);

        // selectSeason() and selectEpisode() take positions. Position 1 is Season 1 here because
        // season 0 sits at position 0; its second episode has neither number nor title and so
        // becomes "Episode 2".
        m->seriesEpisodes()->selectSeason(1);
        m->seriesEpisodes()->selectEpisode(1);
        QCOMPARE(m->detailSubtitle(), u"S1 E2 · Episode 2"_s);
        QCOMPARE(m->playLabel(), u"Play episode"_s);
        // The address ends with the id of the episode, not its number, and with the extension in
        // lower case.
        QVERIFY(m->playbackUrl().endsWith(u"/series/bench/s3cret/12.mp4"_s));
        m->seriesEpisodes()->selectSeason(2);
        // The panel lists Pilot first, but sorting by number puts episode 1 ahead of it, so
        // episode 5 is at position 1.
        m->seriesEpisodes()->selectEpisode(1); // S2 E5 "Pilot"
        // Starting playback is what records the last watched episode. The new visit below must
        // come back to it instead of the first episode.
        m->play();
        QCOMPARE(m->view(), VodScreenModel::View::Player);
        m->closePlayer();

        // Reopened, in a new visit: the last watched episode, from the cache without asking the panel.
        m_panel->reset();
        auto again = screen(u"series"_s, u"20"_s);
        again->openTile(0);
        kelora::waitFor(again->settled());
        QCOMPARE(again->detailSubtitle(), u"S2 E5 · Pilot"_s);
        // The log was emptied just before the new visit, so a get_series_info found here would
        // mean that the kept episode list was not used.
        for (const QJsonValue& r : m_panel->requests())
            QVERIFY(!r.toObject().value("path").toString().contains("get_series_info"));
    }

    void m3uSeriesHaveNoEpisodes() {
        // The list itself has live channels and no series, so a series catalogue is put into the
        // cache by hand to have something to open.
        kelora::waitFor(catalog::putCatalogFile(m_m3u, ContentType::Series, u"v"_s,
                                                u"2026-01-01T00:00:00.000Z"_s, {},
                                                {QJsonObject{{"series_id", 9}, {"name", "Lone"}}}));
        // Built without screen(), because that helper selects the Xtream panel.
        auto m = std::make_unique<VodScreenModel>();
        m->setContentTypeText(u"series"_s);
        m->setDataModel(m_dataModel.get());
        m->setSession(m_session.get());
        m->setSettings(m_settings.get());
        m->setSectionState({{"selectedPlaylistId", m_m3u}, {"selectedCategoryId", "all"}});
        m->shown();
        kelora::waitFor(m->settled());
        QCOMPARE(m->selectedPlaylistId(), m_m3u);
        QCOMPARE(titles(m->shownItems()), QStringList{"Lone"});
        m->openTile(0);
        kelora::waitFor(m->settled());
        QCOMPARE(m->seriesEpisodes()->message(),
                 u"Episodes are only available for Xtream series playlists."_s);
        QVERIFY(!m->canPlay());
    }

    // A movie downloads through the host, shows its progress, and then plays from the local file,
    // whatever its container: a finished Matroska file plays in the app's own player (real mpv
    // reaches its first frame), and another app is the secondary choice.
    void downloads() {
        QList<QUrl> opened;
        // Takes the place of the real hand-over to another program: it notes the target and
        // reports success. That lets the test prove both that play() stays in the app and that
        // openExternally() leaves it.
        m_bridge.setOpener([&opened](const QUrl& target, const QString&) {
            opened << target;
            return true;
        });
        auto m = screen(u"vod"_s, u"1"_s);
        QStringList states;
        // downloadsChanged may come many times for one state, for example while the progress
        // moves. Equal states in a row are noted once, so the list shows the transitions.
        connect(m.get(), &VodScreenModel::downloadsChanged, this, [&] {
            if (const DownloadRecord* r = m->focusedDownload())
                if (states.isEmpty() || states.last() != r->state)
                    states << r->state;
        });
        m->openTile(0); // Alpha, an .mp4
        kelora::waitFor(m->settled());
        QCOMPARE(m->downloadLabel(), u"Download"_s);
        QVERIFY(m->playbackUrl().startsWith(u"http://media.test:"_s));
        // settled() also covers the transfer it started, which is why the state can be expected to
        // be ready right after the wait.
        m->downloadAction();
        kelora::waitFor(m->settled());
        QCOMPARE(states.first(), u"downloading"_s);
        QCOMPARE(states.last(), u"ready"_s);
        QCOMPARE(m->downloadLabel(), u"Delete download"_s);
        QCOMPARE(m->playLabel(), u"Play"_s);
        // The same movie now plays from disk. Until the download the address was that of the
        // panel, and deleting the file at the end of this test must bring that back.
        QVERIFY2(m->playbackUrl().startsWith(u"file://"_s), qPrintable(m->playbackUrl()));
        QCOMPARE(QFileInfo(QUrl(m->playbackUrl()).toLocalFile()).size(), 3 * 1048576);
        m->play();
        QCOMPARE(m->view(), VodScreenModel::View::Player);
        m->closePlayer();

        m->openTile(2); // Gamma, an .MKV
        kelora::waitFor(m->settled());
        // The label depends on where the movie is: with the remote address it offers an external
        // player, and once the file is local the app plays it and the other program becomes the
        // alternative.
        QCOMPARE(m->externalLabel(), u"Open in external player"_s);
        m->downloadAction();
        kelora::waitFor(m->settled());
        QCOMPARE(m->playLabel(), u"Play"_s);
        QCOMPARE(m->externalLabel(), u"Open with another app"_s);
        const QString local = m->playbackUrl();
        QVERIFY2(QUrl(local).toLocalFile().endsWith(u".mkv"_s), qPrintable(local));
        m->play();
        QCOMPARE(m->view(), VodScreenModel::View::Player);
        QVERIFY(opened.isEmpty());
        {
            PlaybackStateStore store(*m_settings);
            // The screen model just switches to its player view, so a player model is made here
            // with the same ids and the local address to show that the file really plays.
            VodPlayerModel player(MediaEngine::Options{false, false, 10}, &store);
            player.setPlaylistId(m_xtream);
            player.setItemType(u"vod"_s);
            player.setItemId(u"3"_s);
            player.setUrl(local);
            // The spy is connected before setOpen(true) starts playback, so a quick first frame is
            // not missed.
            QSignalSpy firstFrame(player.engine(), &MediaEngine::firstFrame);
            player.setOpen(true);
            QVERIFY(firstFrame.wait(20000));
            QVERIFY(!player.failed());
            player.setOpen(false);
        }
        m->closePlayer();
        m->openExternally();
        // The hand-over need not be finished when openExternally() returns, so the test polls for
        // it.
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(opened.first().toLocalFile().endsWith(u".mkv"_s));

        // A canceled download at 42 %: the label offers the clean-up, the tile says incomplete.
        DownloadRecord canceled;
        // Download ids are made of type, playlist id and item id. The same pattern finds the
        // record again in the other download tests.
        canceled.id = u"vod:%1:2"_s.arg(m_xtream);
        canceled.type = u"vod"_s;
        canceled.playlistId = m_xtream;
        canceled.itemId = u"2"_s;
        canceled.title = u"Beta"_s;
        canceled.state = u"canceled"_s;
        canceled.bytesDownloaded = 42;
        canceled.bytesTotal = 100;
        // Writes the record straight to the store with no transfer behind it. 42 of 100 bytes give
        // the 42% that the label and the tile badge must show.
        QVERIFY(kelora::waitFor(m->downloadClient()->putDownloadRecord(canceled)).isOk());
        auto again = screen(u"vod"_s, u"1"_s);
        again->openTile(1);
        QCOMPARE(again->downloadLabel(), u"Clean up download 42%"_s);
        QCOMPARE(again->tiles()->data(again->tiles()->index(1), VodTileModel::BadgeRole).toString(),
                 u"Incomplete 42%"_s);
        again->downloadAction(); // cleans up
        kelora::waitFor(again->settled());
        QVERIFY(!again->focusedDownload());

        // Deleting a finished download removes its file.
        again->openTile(0);
        // The path is read before the deletion, because afterwards playbackUrl() gives the panel's
        // address again and the file could not be checked any more.
        const QString file = QUrl(again->playbackUrl()).toLocalFile();
        QVERIFY(QFile::exists(file));
        again->downloadAction();
        kelora::waitFor(again->settled());
        QVERIFY(!QFile::exists(file));
        QVERIFY(again->playbackUrl().startsWith(u"http://"_s));
    }

    // Another page asks for one item: its detail view opens, wherever it lies in the list.
    void openRequest() {
        // The screen starts in category 4, which does not hold the wanted movie. In title order
        // Gamma comes after Alpha, Beta and the 597 fillers, so it is item 600 and lies far beyond
        // the 264 that a screen loads first.
        auto m = screen(u"vod"_s, u"4"_s);
        m->openRequest({{"kind", "movie"}, {"playlistId", m_xtream}, {"streamId", "3"}});
        kelora::waitFor(m->settled());
        QCOMPARE(m->view(), VodScreenModel::View::Detail);
        QCOMPARE(m->titleText(), u"Gamma (1999)"_s);
        QCOMPARE(m->selectedCategoryId(), u"all"_s);

        auto series = screen(u"series"_s);
        // 301 is a valid series id, so it is the kind alone that makes the Series screen ignore
        // this request.
        series->openRequest({{"kind", "movie"}, {"playlistId", m_xtream}, {"streamId", "301"}});
        QCOMPARE(series->view(), VodScreenModel::View::Grid); // not its kind
        series->openRequest({{"kind", "series"}, {"playlistId", m_xtream}, {"streamId", "302"}});
        kelora::waitFor(series->settled());
        QCOMPARE(series->titleText(), u"Show B"_s);
        QCOMPARE(series->seriesEpisodes()->message(), u"No episodes found for this series."_s);
    }

    // A download survives a quit: a process that is downloading a movie is killed; the next run
    // shows the record as incomplete with its last progress, keeps the partial file, and resuming
    // asks the server for the rest only and ends with the whole file.
    void downloadSurvivesRestart() {
        // Random bytes, so that a piece written twice or at the wrong place shows in the final
        // comparison; the fixed seed makes them the same in each run. At 16384 bytes per 40 ms the
        // 6 MiB take 384 pieces or about 15 seconds, while the 1 MiB that the test waits for is
        // there after about 3.
        QByteArray source(6 * 1048576, Qt::Uninitialized);
        QRandomGenerator gen(11);
        for (char& c : source)
            c = static_cast<char>(gen.bounded(256));
        // mid(1) drops the leading slash to turn the address into a path below the web folder. The
        // ETag is the same before and after the kill, which tells the client that the rest still
        // belongs to the bytes it has.
        const QString mediaPath = u"/movie/bench/s3cret/2.mp4"_s; // Beta
        {
            QFile media(m_web.filePath(mediaPath.mid(1)));
            QVERIFY(media.open(QIODevice::WriteOnly));
            media.write(source);
        }
        // Slow enough that the child is killed long before the end.
        m_panel->route({{"path", mediaPath},
                        {"file", mediaPath.mid(1)},
                        {"etag", "\"beta-1\""},
                        {"chunk_size", 16384},
                        {"chunk_delay_ms", 40}});
        const QString id = u"vod:%1:2"_s.arg(m_xtream);
        DownloadStore store;
        // Reads the store that the child writes to. -1 means that there is no record or that the
        // store could not be read, and 0 that the record has no byte count yet.
        auto storedBytes = [&]() -> qint64 {
            const auto all = kelora::waitFor(store.all());
            if (all)
                for (const DownloadRecord& r : all.value())
                    if (r.id == id)
                        return r.bytesDownloaded.value_or(0);
            return -1;
        };

        QProcess child;
        // Sends the child's error output to that of the test, so its messages show up in the same
        // log.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this very program again; main() sees the switch and runs downloadChild() with the
        // remaining arguments.
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--download-child"_s, m_account->url(), m_xtream, u"1"_s, u"2"_s});
        QVERIFY(child.waitForStarted());
        // Also stops waiting when the child is gone, so an early end is reported with its exit
        // code by the next check and not as a timeout after a minute.
        QTRY_VERIFY_WITH_TIMEOUT(storedBytes() >= 1048576 || child.state() == QProcess::NotRunning, 60000);
        QVERIFY2(child.state() == QProcess::Running,
                 qPrintable(u"the downloading process ended early with code %1"_s.arg(child.exitCode())));
        // kill() gives the child no chance to save or close anything, unlike an orderly quit. The
        // wait after it makes sure that nothing is being written when the record and the partial
        // file are read.
        child.kill();
        child.waitForFinished();
        const qint64 lastKnown = storedBytes();

        const QDir downloads(m_data->path() + u"/downloads"_s);
        // The 2 in the pattern is the movie id. Exactly one match means that the child wrote to a
        // single partial file.
        const QStringList parts = downloads.entryList({u"vod_*_2-*.part"_s}, QDir::Files);
        QCOMPARE(parts.size(), 1);
        const QString partPath = downloads.filePath(parts.first());
        const qint64 partSize = QFileInfo(partPath).size();
        // What the host still held in its write buffer died with it; the resume counts the file.
        QVERIFY(partSize > 0 && partSize < source.size());

        // The next run: incomplete, with the last known share, the partial file untouched.
        m_panel->route({{"path", mediaPath}, {"file", mediaPath.mid(1)}, {"etag", "\"beta-1\""}});
        // Marks how long the log is now, so that the check of the ranges further down skips the
        // requests the killed child made.
        const qsizetype requestsBefore = m_panel->requests().size();
        auto m = screen(u"vod"_s, u"1"_s);
        int beta = 0;
        while (beta < m->shownItems().size() && m->shownItems()[beta].id != u"2"_s)
            ++beta;
        m->openTile(beta);
        kelora::waitFor(m->settled());
        QCOMPARE(m->titleText(), u"Beta"_s);
        const DownloadRecord* left = m->focusedDownload();
        QVERIFY(left && left->interrupted);
        // The label follows the progress in the record, not the size of the file. Whole-number
        // division rounds down: 1048576 of 6291456 bytes is 16.7 and shows as 16%.
        const int percent = static_cast<int>(lastKnown * 100 / source.size());
        QCOMPARE(m->downloadLabel(), u"Resume download %1%"_s.arg(percent));
        QVERIFY(m->downloadEnabled() && m->cleanUpOffered());
        QCOMPARE(m->tiles()->data(m->tiles()->index(beta), VodTileModel::BadgeRole).toString(),
                 u"Incomplete %1%"_s.arg(percent));
        // Listing and opening the movie must not touch the partial file; the resume below starts
        // from this size.
        QCOMPARE(QFileInfo(partPath).size(), partSize);

        QStringList states;
        connect(m.get(), &VodScreenModel::downloadsChanged, this, [&] {
            if (const DownloadRecord* r = m->focusedDownload())
                if (states.isEmpty() || states.last() != r->state)
                    states << r->state;
        });
        m->downloadAction();
        m->downloadAction(); // a second press before the list has caught up starts nothing
        kelora::waitFor(m->settled());
        // One start and one end. A second transfer from the second press would add states to this
        // list.
        QCOMPARE(states, (QStringList{u"downloading"_s, u"ready"_s}));
        QCOMPARE(m->downloadLabel(), u"Delete download"_s);
        QVERIFY(!m->cleanUpOffered());
        QFile done(QUrl(m->playbackUrl()).toLocalFile());
        QVERIFY(done.open(QIODevice::ReadOnly));
        QVERIFY(done.readAll() == source);

        // The transfer asked for the bytes after the partial file, not the whole file again.
        QStringList ranges;
        const QJsonArray log = m_panel->requests();
        for (qsizetype i = requestsBefore; i < log.size(); ++i)
            if (log[i]["path"].toString() == mediaPath && log[i]["method"].toString() == u"GET"_s)
                ranges << log[i]["headers"]["Range"].toString();
        // Byte positions count from 0, so a partial file of 1048576 bytes holds 0 to 1048575 and
        // the request must say bytes=1048576-.
        QVERIFY2(ranges.contains(u"bytes=%1-"_s.arg(partSize)), qPrintable(ranges.join(u", "_s)));
        // A request without a Range header adds an empty text to the list, which would mean that
        // the whole file was asked for.
        QVERIFY(!ranges.contains(QString()));

        // Leaves Beta without a record, which downloadsPage() needs to find the Download label
        // again.
        m->downloadAction(); // deletes it again
        kelora::waitFor(m->settled());
        QVERIFY(!m->focusedDownload());
    }

    // A refresh that brings another movie list and another category reaches the open Movies
    // screen and the next visit, without a restart.
    void refreshReachesTheScreens() {
        const QString x = m_web.filePath(u"xtream/"_s);
        QFile moviesFile(x + "get_vod_streams.json"), categoriesFile(x + "get_vod_categories.json");
        QVERIFY(moviesFile.open(QIODevice::ReadOnly) && categoriesFile.open(QIODevice::ReadOnly));
        const QByteArray movies = moviesFile.readAll(), categories = categoriesFile.readAll();
        moviesFile.close();
        categoriesFile.close();
        // Runs on every way out, including a failed check that returns early. It puts both files
        // back and fetches once more, so that the later tests find the old catalogue on disk and
        // in the cache.
        const auto restore = qScopeGuard([&] {
            for (auto [file, bytes] :
                 {std::pair{&moviesFile, movies}, std::pair{&categoriesFile, categories}}) {
                if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file->write(bytes);
                file->close();
            }
            kelora::waitFor(m_dataModel->providerData().fetchOne(m_xtream));
        });

        // Opened before the files change, as this is the screen that must pick up the new list
        // while it is showing.
        auto open = screen(u"vod"_s);
        QVERIFY(titles(open->shownItems()).contains(u"Alpha (2001)"_s));
        // Beta stays, one movie is new and the others are gone, so a screen that merely adds the
        // new entries to the old ones fails.
        writeJson(x + "get_vod_streams.json",
                  QJsonArray{movie(900, u"Aardvark Returns"_s, u"5"_s), movie(2, u"Beta"_s, u"1"_s)});
        writeJson(x + "get_vod_categories.json",
                  QJsonArray{QJsonObject{{"category_id", "1"}, {"category_name", "Drama"}},
                             QJsonObject{{"category_id", "5"}, {"category_name", "Comedy"}}});
        // changed reports that the answer differs from what was cached, which sets this fetch
        // apart from one that succeeds with the same data.
        const FetchOutcome outcome = kelora::waitFor(m_dataModel->providerData().fetchOne(m_xtream));
        QVERIFY(outcome.ok && outcome.changed);

        // Used for the open screen and for a new one. The titles are sorted first, because the
        // content matters here and not the order.
        const auto check = [](VodScreenModel& m) {
            kelora::waitFor(m.settled());
            QStringList shown = titles(m.shownItems());
            shown.sort();
            QCOMPARE(shown, (QStringList{"Aardvark Returns", "Beta"}));
            QStringList names;
            for (const auto& d : m.categoryDescriptors())
                names << d.name;
            QVERIFY2(names.contains(u"Comedy"_s) && !names.contains(u"Action"_s),
                     qPrintable(names.join(',')));
        };
        check(*open);
        auto again = screen(u"vod"_s);
        check(*again);
    }

    // A screen closed while its first page is still being read: the read ends on its own and
    // touches nothing of the screen (the address sanitizer build reports any such touch).
    void closedWhileTheFirstPageLoads() {
        // The three rounds wait 0, 10 and 20 ms before closing, so the screen goes away at
        // different points of the load.
        for (int i = 0; i < 3; ++i) {
            MainDataModel fresh(m_session->sharedClient());
            QSignalSpy done(&fresh, &MainDataModel::startUpFinished);
            QVERIFY(done.wait(30000));
            auto m = std::make_unique<VodScreenModel>();
            m->setContentTypeText(u"series"_s);
            m->setDataModel(&fresh);
            m->setSession(m_session.get());
            m->setHost(&m_bridge);
            m->setSectionState({{"selectedPlaylistId", m_xtream}, {"selectedCategoryId", "all"}});
            m->shown();
            QTest::qWait(i * 10);
            m.reset();
            // Keeps the event loop running after the screen is gone, so that a late result is
            // delivered during the test. The screen is dropped before its data model, which is
            // declared above it.
            QTest::qWait(100);
        }
    }

    // A key closes the innermost thing that is open: first the sort menu, then the detail view.
    // With nothing left to close, Escape asks for the guide, so the signal must not have come any
    // earlier.
    void keys() {
        auto m = screen(u"vod"_s);
        QSignalSpy page(m.get(), &VodScreenModel::guideRequested);
        m->setSortMenuOpen(true);
        QVERIFY(m->handleKey(Qt::Key_Escape));
        QVERIFY(!m->sortMenuOpen());
        QCOMPARE(page.count(), 0);
        m->openTile(0);
        QVERIFY(m->handleKey(Qt::Key_Backspace));
        QCOMPARE(m->view(), VodScreenModel::View::Grid);
        QVERIFY(m->handleKey(Qt::Key_Escape));
        QCOMPARE(page.count(), 1);
    }

    // What a panel tells of one movie reaches the detail view; the entry fills what it leaves out;
    // its texts are plain and bounded, and only a web address or a YouTube id makes a trailer.
    void movieDetails_data() {
        QTest::addColumn<QJsonObject>("info");
        QTest::addColumn<QVariantMap>("expected");
        // Holds the values in the awkward forms that must be cleaned up: line breaks and double
        // spaces in the plot, seconds as text, and a list of backdrops whose first entry is empty.
        // "6300" seconds become 105 minutes and so 1h 45m.
        const QJsonObject full{
            {"plot", "A heist\n goes   wrong."},
            {"genre", "Crime"},
            {"director", "Dee Rector"},
            {"cast", "Ann, Bo"},
            {"releasedate", "2001-02-03"},
            {"duration_secs", "6300"},
            {"rating", "7.9"},
            {"mpaa_rating", "PG-13"},
            {"video", QJsonObject{{"codec_name", "h264"}, {"width", 1920}, {"height", 1080}}},
            {"audio", QJsonObject{{"codec_name", "aac"}, {"channels", 2}}},
            {"backdrop_path", QJsonArray{"", "http://img.test/b.jpg"}},
            {"movie_image", "http://img.test/p.jpg"},
            {"youtube_trailer", "abcDEF12345"}};
        QTest::newRow("full") << QJsonObject{{"info", full}}
                              << QVariantMap{{"plot", "A heist goes wrong."},
                                             {"genre", "Crime"},
                                             {"director", "Dee Rector"},
                                             {"cast", "Ann, Bo"},
                                             {"released", "2001-02-03"},
                                             {"duration", "1h 45m"},
                                             {"rating", "7.9"},
                                             {"age", "PG-13"},
                                             {"video", "H264 1920×1080"},
                                             {"audio", "AAC 2 ch"},
                                             {"poster", "http://img.test/p.jpg"},
                                             {"backdrop", "http://img.test/b.jpg"},
                                             {"trailer", "https://www.youtube.com/watch?v=abcDEF12345"}};
        // The panel gives no rating and no picture, so both come from the catalogue entry, and its
        // poster serves as the backdrop too. A duration of "00:45:00" is read as hours, minutes
        // and seconds.
        QTest::newRow("partial") << QJsonObject{{"info", QJsonObject{{"plot", "Only a plot."},
                                                                     {"duration", "00:45:00"},
                                                                     {"trailer", "https://trailers.test/a"}}}}
                                 << QVariantMap{{"plot", "Only a plot."},
                                                {"duration", "45m"},
                                                {"rating", "7.5"},
                                                {"poster", "http://img.test/entry.jpg"},
                                                {"backdrop", "http://img.test/entry.jpg"},
                                                {"trailer", "https://trailers.test/a"}};
        // A panel without the movie answers an empty list for the info.
        QTest::newRow("empty") << QJsonObject{{"info", QJsonArray()}}
                               << QVariantMap{{"rating", "7.5"},
                                              {"poster", "http://img.test/entry.jpg"},
                                              {"backdrop", "http://img.test/entry.jpg"}};
        // The long genre is cut so that the text with its ellipsis has maxShortText characters.
        // Pictures without a web address give way to the entry's, and the bad trailer id, the
        // video that is no object and the huge duration show as empty.
        QTest::newRow("hostile") << QJsonObject{{"info", QJsonObject{{"genre", QString(5000, u'x')},
                                                                     {"movie_image", "file:///etc/passwd"},
                                                                     {"backdrop_path", "javascript:alert(1)"},
                                                                     {"youtube_trailer", "<b>no</b>"},
                                                                     {"video", "not an object"},
                                                                     {"duration_secs", 1e300}}}}
                                 << QVariantMap{{"genre", QString(vod::maxShortText - 1, u'x') + u"…"_s},
                                                {"rating", "7.5"},
                                                {"poster", "http://img.test/entry.jpg"},
                                                {"backdrop", "http://img.test/entry.jpg"}};
    }
    void movieDetails() {
        QFETCH(QJsonObject, info);
        QFETCH(QVariantMap, expected);
        // The entry has its own rating and picture, which are the values the incomplete rows fall
        // back to.
        const vod::VodItem item =
            vod::makeItem(ContentType::Vod, QJsonObject{{"stream_id", 1},
                                                        {"name", "Alpha (2001)"},
                                                        {"rating", "7.5"},
                                                        {"stream_icon", "http://img.test/entry.jpg"}});
        const QVariantMap shown = vod::movieDetails(item, info).toMap();
        // A key that the row does not list counts as empty text, since value() then gives an
        // invalid QVariant. Any text that the row did not ask for, such as a trailer in the last
        // row, fails here.
        for (auto it = shown.begin(); it != shown.end(); ++it)
            QVERIFY2(it.value().toString() == expected.value(it.key()).toString(),
                     qPrintable(u"%1: %2"_s.arg(it.key(), it.value().toString())));
    }

    // The detail view shows at once and fills in from the panel's info, read once per movie; the
    // trailer is offered only for a movie that has one.
    void movieDetailFromThePanel() {
        m_dataModel->vodCatalog().forget(m_xtream); // what earlier views read of the panel
        m_panel->reset();
        auto m = screen(u"vod"_s, u"1"_s);
        m->openTile(0); // Alpha
        QCOMPARE(m->view(), VodScreenModel::View::Detail);
        // Read before the event loop runs again, so this catches the state in which the view is
        // open and the panel has not answered yet.
        QVERIFY(m->detailsLoading());
        QCOMPARE(m->details().plot, QString());
        kelora::waitFor(m->settled());
        QVERIFY(!m->detailsLoading());
        const vod::Details d = m->details();
        QCOMPARE(d.plot, u"A heist goes wrong."_s);
        QCOMPARE(d.director, u"Dee Rector"_s);
        QCOMPARE(d.duration, u"1h 45m"_s);
        // The panel's info for Alpha has no rating.
        QCOMPARE(d.rating, u"7.5"_s); // from the entry
        QVERIFY(m->hasTrailer());
        m->backToList();
        m->openTile(1); // Beta: a plot, no trailer
        kelora::waitFor(m->settled());
        QCOMPARE(m->details().plot, u"Beta's plot."_s);
        QVERIFY(!m->hasTrailer());
        // Reopened, from what was kept: no new request (counted around the reopening, since a
        // loaded machine may see the transport retry the first one).
        const auto asked = [&] {
            // contains() gives true or false, which adds 1 or 0 to the count.
            int n = 0;
            for (const QJsonValue& r : m_panel->requests())
                n += r.toObject().value("path").toString().contains(u"action=get_vod_info&vod_id=1"_s);
            return n;
        };
        const int before = asked();
        QVERIFY(before >= 1);
        m->openTile(0);
        // No wait before this check: details that were kept are there at once, and the view does
        // not go through the loading state again.
        QVERIFY(!m->detailsLoading());
        // Leaves time for a request to reach the panel, so an unwanted one would be in the log
        // when it is counted.
        QTest::qWait(200);
        QCOMPARE(asked(), before);

        auto series = screen(u"series"_s, u"20"_s);
        series->openTile(0);
        kelora::waitFor(series->settled());
        QCOMPARE(series->details().plot, u"Two friends and a van."_s);
        QCOMPARE(series->details().genre, u"Comedy"_s);
        const auto seasons = series->seriesEpisodes()->seasons()->rows();
        // Season 2 is the last row, and its picture comes from the season list by number, not from
        // the episodes.
        QCOMPARE(seasons.last().value("poster").toString(), u"http://img.test/s2.jpg"_s);
        series->seriesEpisodes()->selectSeason(0);
        const auto episodes = series->seriesEpisodes()->episodes()->rows();
        QCOMPARE(episodes.first().value("plot").toString(), u"What happens in Special."_s);
        // The panel's "00:40:00" takes the same short form as the duration of a movie.
        QCOMPARE(episodes.first().value("duration").toString(), u"40m"_s);
        QCOMPARE(episodes.first().value("image").toString(), u"http://img.test/still.jpg"_s);
    }

    // Started and unfinished items, newest first: a movie stopped part-way with its progress, the
    // next episode after a finished one, an episode stopped part-way; a finished movie and one
    // barely started are not there. Enter resumes.
    void continueWatching() {
        PlaybackStateStore playback(*m_settings);
        int n = 0;
        // These times lie a day after the ones in myListAndHistory(). Two digits for the seconds
        // keep the order of the texts the same as the order in time.
        playback.setClock([&n] { return u"2026-01-02T00:00:%1.000Z"_s.arg(n++, 2, 10, QChar(u'0')); });
        // Without a child the record is for a movie. With one it names an episode, and title,
        // season and episode are those of "Opening" whatever the child id is, so the "x" of Show B
        // carries them too.
        const auto start = [&](ContentType type, const char* id, const char* child = nullptr) {
            PlaybackStart s{m_xtream, type, QString::fromLatin1(id), u"t"_s, {}, {}, {}, {}, {}};
            if (child) {
                s.childId = QString::fromLatin1(child);
                s.childTitle = u"Opening"_s;
                s.season = 2;
                s.episode = 1;
            }
            playback.markPlaybackStarted(s);
        };
        start(ContentType::Vod, "3");
        // 5990 of 6000 seconds is near enough to the end to count as finished, so the movie must
        // not be offered.
        playback.savePlaybackPosition(m_xtream, ContentType::Vod, u"3"_s, 5990, 6000); // finished
        start(ContentType::Vod, "1");
        // 600 of 6000 seconds is the progress of 0.1 expected below.
        playback.savePlaybackPosition(m_xtream, ContentType::Vod, u"1"_s, 600, 6000);
        start(ContentType::Vod, "2"); // barely started: no position
        start(ContentType::Series, "301", "s2e1");
        // The finished episode is S2 E1. Show A stays in the row with the episode that follows it
        // by number, which is S2 E5.
        playback.savePlaybackPosition(m_xtream, ContentType::Series, u"301"_s, 2390, 2400, u"s2e1"_s);
        start(ContentType::Series, "302", "x");
        playback.savePlaybackPosition(m_xtream, ContentType::Series, u"302"_s, 600, 2400, u"x"_s);

        auto movies = screen(u"vod"_s);
        QCOMPARE(movies->continueEntries().size(), 1);
        QCOMPARE(movies->continueEntries().first().itemId, u"1"_s);
        QCOMPARE(movies->continueEntries().first().progress, 0.1);

        auto series = screen(u"series"_s);
        const auto& entries = series->continueEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].itemId, u"302"_s); // newest first
        // Show B has no episodes on the panel, so the entry has to come from the playback record
        // itself.
        QCOMPARE(entries[0].episodeId, u"x"_s);
        QCOMPARE(entries[0].progress, 0.25);
        QCOMPARE(entries[1].itemId, u"301"_s);
        QCOMPARE(entries[1].episodeId, u"s2e5"_s);
        QCOMPARE(entries[1].caption, u"S2 E5 · Pilot"_s);
        // -1 marks an episode that is up next but not started, which keeps it apart from one
        // stopped at the very beginning.
        QCOMPARE(entries[1].progress, -1.0);

        // The finished episode is marked in the series' list.
        series->openTile(0); // Show A
        kelora::waitFor(series->settled());
        series->seriesEpisodes()->selectSeason(2);
        bool watched = false;
        for (const QVariantMap& row : series->seriesEpisodes()->episodes()->rows())
            if (row.value("title").toString() == u"Opening"_s)
                watched = row.value("watched").toBool();
        QVERIFY(watched);

        // Enter resumes: the series opens and its next episode plays.
        series->backToList();
        // Takes the position in continueEntries(), where 1 is Show A, and not the position of a
        // tile.
        series->resumeContinue(1);
        kelora::waitFor(series->settled());
        // The episodes have to be read before one of them can play, so the player view may open a
        // little later.
        QTRY_COMPARE(series->view(), VodScreenModel::View::Player);
        QCOMPARE(series->selectedEpisodeId(), u"s2e5"_s);
        series->closePlayer();
        movies->resumeContinue(0);
        kelora::waitFor(movies->settled());
        QCOMPARE(movies->view(), VodScreenModel::View::Player);
        QCOMPARE(movies->focusedItemId(), u"1"_s);
        movies->closePlayer();
    }

    // Movies and Series open on the first provider that has items of the kind, even when an
    // earlier run left the provider without any selected; that one is still listed.
    void firstProviderWithItems() {
        QCOMPARE(m_dataModel->playlists().first().id, m_m3u); // the list without movies comes first
        for (ContentType type : {ContentType::Vod, ContentType::Series}) {
            // Stores the list with no movies or series as the selected provider, as an earlier run
            // would have left it. setSectionState() is not called here, so the stored state is
            // what the screen starts from.
            m_settings->setSidebarState(type, {m_m3u, u"all"_s, {m_m3u}, 0});
            VodScreenModel m;
            m.setContentTypeText(kinds::toText(type));
            m.setDataModel(m_dataModel.get());
            m.setSession(m_session.get());
            m.setSettings(m_settings.get());
            m.shown();
            kelora::waitFor(m.settled());
            QCOMPARE(m.selectedPlaylistId(), m_xtream);
            QVERIFY(m.providerIds().contains(m_m3u));
            QVERIFY(!m.shownItems().isEmpty());
        }
        VodScreenModel series;
        // With no data model and no session, the text has to come from the kind alone.
        series.setContentTypeText(u"series"_s);
        QCOMPARE(series.emptyText(), u"No series in this category"_s);
    }

    // The Downloads page: a running download with its progress and speed, paused and resumed into
    // the same file, played from the page; a disk without room for a file starts nothing and says so.
    void downloadsPage() {
        // The file was written by downloadSurvivesRestart(), so that test has to run first. At
        // 16384 bytes per 20 ms it takes about 8 seconds, which leaves time to see the speed and
        // to pause.
        const QString mediaPath = u"/movie/bench/s3cret/2.mp4"_s; // Beta, 6 MiB
        m_panel->route({{"path", mediaPath},
                        {"file", mediaPath.mid(1)},
                        {"etag", "\"beta-2\""},
                        {"chunk_size", 16384},
                        {"chunk_delay_ms", 20}});
        DownloadsPageModel page;
        page.setHost(&m_bridge);
        page.shown();
        QSignalSpy played(&page, &DownloadsPageModel::playRequested);
        // Looks the row up afresh at each call, because the rows change while the download runs.
        // The empty map for a missing row lets the polling checks go on, and at the end it shows
        // that the download is gone.
        const auto row = [&page](const QString& id) {
            for (const QVariantMap& r : page.rows()->rows())
                if (r.value("downloadId").toString() == id)
                    return r;
            return QVariantMap();
        };

        auto m = screen(u"vod"_s, u"1"_s);
        m->openTile(1); // Beta
        kelora::waitFor(m->settled());
        QCOMPARE(m->downloadLabel(), u"Download"_s);
        m->downloadAction();
        const QString id = u"vod:%1:2"_s.arg(m_xtream);
        // A speed needs some progress to be measured first, so its text is the sign that the other
        // values of the row are there as well.
        QTRY_VERIFY_WITH_TIMEOUT(!row(id).value("speedText").toString().isEmpty(), 30000);
        QVariantMap r = row(id);
        QCOMPARE(r.value("stateText").toString(), u"Downloading"_s);
        QVERIFY(r.value("canPause").toBool());
        QVERIFY2(r.value("bytesText").toString().endsWith(u" of 6 MB"_s),
                 qPrintable(r.value("bytesText").toString()));
        QVERIFY(!r.value("timeLeftText").toString().isEmpty());
        QVERIFY(page.spaceText().startsWith(u"Downloads use "_s));

        page.pause(id);
        QTRY_COMPARE_WITH_TIMEOUT(row(id).value("stateText").toString(), u"Paused"_s, 30000);
        QVERIFY(row(id).value("canResume").toBool());
        page.resume(id);
        QTRY_COMPARE_WITH_TIMEOUT(row(id).value("stateText").toString(), u"Downloaded"_s, 60000);
        QVERIFY(row(id).value("canPlay").toBool());
        // Resumed, not started again: one request asked for the rest only.
        bool ranged = false;
        // A request for bytes=0-0 asks for one byte only and is not a resume, so it does not count
        // as asking for the rest.
        for (const QJsonValue& q : m_panel->requests())
            ranged = ranged || (q["path"].toString() == mediaPath &&
                                q["headers"]["Range"].toString().startsWith(u"bytes="_s) &&
                                q["headers"]["Range"].toString() != u"bytes=0-0"_s);
        QVERIFY(ranged);

        // The page opens no player itself. It emits a request, which the test hands to the Movies
        // screen, and the play flag in it is what leads past the detail view into the player.
        page.play(id);
        QCOMPARE(played.size(), 1);
        const QVariantMap request = played.first().first().toMap();
        QCOMPARE(request.value("kind").toString(), u"movie"_s);
        QCOMPARE(request.value("streamId").toString(), u"2"_s);
        QVERIFY(request.value("play").toBool());
        m->openRequest(request);
        kelora::waitFor(m->settled());
        QCOMPARE(m->view(), VodScreenModel::View::Player);
        QVERIFY(m->playbackUrl().startsWith(u"file://"_s));
        m->closePlayer();
        page.remove(id);
        QTRY_VERIFY(row(id).isEmpty());

        // Alpha announces more bytes than any disk here has free.
        m_panel->route(
            {{"path", u"/movie/bench/s3cret/1.mp4"_s},
             {"method", "HEAD"},
             {"headers", QJsonObject{{"Content-Length", "900000000000000"}, {"Content-Type", "video/mp4"}}}});
        // Alpha has no download at this point, since downloads() deleted it, so the label is
        // Download again.
        m->backToList();
        m->openTile(0);
        kelora::waitFor(m->settled());
        QCOMPARE(m->downloadLabel(), u"Download"_s);
        m->downloadAction();
        kelora::waitFor(m->settled());
        // 900000000000000 bytes divided by 1000000000 give the 900000.0 GB in the text.
        QVERIFY2(m->downloadNotice().startsWith(
                     u"Not enough free space for this download: it needs 900000.0 GB"_s),
                 qPrintable(m->downloadNotice()));
        // The lack of space is found before anything is stored, so no record is left behind that
        // would need a clean-up.
        QVERIFY(!m->focusedDownload());
        // Removes the routes set here, so the later test gets the panel's normal answers.
        m_panel->reset();
    }

    // A provider that cannot be reached: the screen names the reason and keeps showing the cached
    // catalogue; a retry that gets through clears it.
    void unreachableProvider() {
        auto m = screen(u"vod"_s, u"1"_s);
        const QStringList before = titles(m->shownItems());
        QVERIFY(!before.isEmpty());
        QCOMPARE(m->unreachableReason(), QString());
        m_panel->route({{"path", "/player_api.php"}, {"status", 503}, {"body", "down for maintenance"}});
        // The fetch is made through the data model and not by the screen, so the open screen has
        // to learn of the failure from there.
        const FetchOutcome failed = kelora::waitFor(m_dataModel->providerData().fetchOne(m_xtream));
        QVERIFY(!failed.ok);
        QCOMPARE(m->unreachableReason(), failed.error);
        QVERIFY(!m->unreachableReason().isEmpty());
        auto again = screen(u"vod"_s, u"1"_s);
        // The new visit gets its list from the cache, since the panel still answers with 503.
        QCOMPARE(titles(again->shownItems()), before);
        QCOMPARE(again->unreachableReason(), failed.error);

        m_panel->reset();
        // Connected after the failure, so what it counts is the reason being cleared.
        QSignalSpy changed(m.get(), &VodScreenModel::unreachableChanged);
        m->retryProvider();
        // Checked without a wait: the screen must show that it is trying as soon as the retry is
        // asked for.
        QVERIFY(m->retrying());
        QTRY_VERIFY_WITH_TIMEOUT(!m->retrying(), 30000);
        QCOMPARE(m->unreachableReason(), QString());
        QVERIFY(!changed.isEmpty());
    }
};

// Written out in place of QTEST_MAIN, because the child's switch must be handled before
// QTest::qExec() reads the arguments, and it is not one of the options known there.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // value(1) gives an empty text when there is no argument. mid(2) drops the program name and
    // the switch, so the first argument of downloadChild() is the server URL.
    if (app.arguments().value(1) == "--download-child"_L1)
        return downloadChild(app.arguments().mid(2));
    // Made after the branch above, so the child process creates no temporary web folder or bridge
    // of the test class.
    TestVod tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_vod.moc"
