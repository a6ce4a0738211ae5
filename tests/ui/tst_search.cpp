// The Search screen's view model over the real data path: a real account with two providers,
// their catalogues and guides in the local cache, the loader's data in memory, and the shell that
// takes the requests to open a result.
#include "account/session_controller.h"
#include "account_server.h"
#include "catalog/provider_data.h"
#include "catalog/schema.h"
#include "loader/main_data_model.h"
#include "platform/async.h"
#include "platform/settings.h"
#include "test_env.h"
#include "ui/navigation/main_shell.h"
#include "ui/search/search_model.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

using namespace kelora;
using namespace kelora::search;

namespace {
// Text that does not parse gives an empty array and no error, so a typing mistake in a fixture
// shows up as missing results.
QJsonArray array(const QByteArray& json) {
    return QJsonDocument::fromJson(json).array();
}

// Opens a connection of its own to the catalogue database, to change data without the store taking
// part. The connection is closed before the result is checked, because a failing QCOMPARE returns
// at once and would leave it open.
void sql(const char* statement) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(catalog::store::databasePath().toUtf8().constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

// The sections as plain integers, since they serve as filter numbers, as indexes into filters()
// and, while all sections are closed, as row numbers in the results.
const int Channels = int(Section::Channels), Programs = int(Section::Programs), Movies = int(Section::Movies),
          Series = int(Section::Series);
} // namespace

// The slots share one account and one cache, filled once in initTestCase, and each makes its own
// SearchModel. They run in the order of declaration, which matters for the last one: it damages
// the cached series and does not restore them.
class TestSearch : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDir> m_data;
    // The members are declared in the order of their dependencies, as they are destroyed in
    // reverse: the session refers to the settings and the client, and the client keeps using the
    // store whose address it was given.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::AccountServer> m_account;
    SessionStore m_store;
    std::shared_ptr<AccountClient> m_client;
    std::unique_ptr<SessionController> m_session;
    std::unique_ptr<MainDataModel> m_main;
    // The record ids the account server gave the two playlists. They key the cached catalogues and
    // are part of the result ids.
    QString m_alpha, m_beta;
    // Start of both programmes in seconds since the epoch; they stop 5400 seconds later.
    qint64 m_now = 0;

    // Needs a signed-in user, because the record carries the user id from the store. The
    // playlist's catalogue does not come from this URL: initTestCase puts it into the cache
    // directly.
    QString createPlaylist(const QString& name) {
        const QJsonObject fields{{"user", m_store.userId()},
                                 {"name", name},
                                 {"type", "m3u"},
                                 {"url", "http://127.0.0.1:1/list.m3u"},
                                 {"enabled", true}};
        return kelora::waitFor(m_client->create("playlists", fields)).value().value("id").toString();
    }

    // Every row as "kind:text", with a group's count and an item's meta.
    static QStringList rows(const SearchResultsModel& model) {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex i = model.index(r);
            const auto kind = i.data(SearchResultsModel::KindRole).value<SearchResultsModel::Kind>();
            const QString text = i.data(SearchResultsModel::TextRole).toString();
            // There is no default case, so a compiler can warn when a new kind of row is added
            // without a text here.
            switch (kind) {
            case SearchResultsModel::Kind::Empty:
                out << u"empty:"_s + text;
                break;
            case SearchResultsModel::Kind::Section:
                out << u"section:"_s + text;
                break;
            case SearchResultsModel::Kind::Group:
                out << u"group:%1 (%2)"_s.arg(text, i.data(SearchResultsModel::CountRole).toString());
                break;
            case SearchResultsModel::Kind::Item:
                out << u"item:%1 | %2"_s.arg(text, i.data(SearchResultsModel::MetaRole).toString());
                break;
            }
        }
        return out;
    }

    // Opens every section and group, so that all items show.
    static void openAll(SearchModel& search) {
        // The row count is read anew in each round, because opening a row inserts its children
        // right below it. Opening section 0 puts its first group at row 1, which is opened next
        // and puts its item at row 2, so one pass reaches all levels.
        SearchResultsModel& model = *search.results();
        for (int r = 0; r < model.rowCount(); ++r)
            if (!model.index(r).data(SearchResultsModel::ExpandedRole).toBool())
                model.toggle(r);
    }

    // submit() starts the search without waiting for the typing pause. The result is false if the
    // search is still running after 20 seconds; true only says that it ended, not that it found
    // something.
    static bool search(SearchModel& model, const QString& query) {
        model.setQuery(query);
        model.submit();
        return QTest::qWaitFor([&] { return !model.searching(); }, 20000);
    }

    // Gives the first row with this text, or -1. Rows inside closed sections and groups are not in
    // the model, so openAll() has to come first when looking for an item.
    static int rowOf(const SearchResultsModel& model, const QString& text) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.index(r).data(SearchResultsModel::TextRole).toString() == text)
                return r;
        return -1;
    }

private slots:
    void initTestCase() {
        // Programme times are formatted with the default locale, so it is fixed here to keep the
        // rows the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_data = std::make_unique<test::TempDataDir>();
        m_settings = std::make_unique<Settings>(m_data->path());
        m_account = std::make_unique<test::AccountServer>();
        QVERIFY(m_account->isRunning());
        m_client = std::make_shared<AccountClient>(&m_store, m_account->url());
        m_session = std::make_unique<SessionController>(m_client, *m_settings);
        kelora::waitFor(m_session->refresh());
        // Signing up comes before the playlists, whose records need the user's id.
        QVERIFY(kelora::waitFor(m_session->signup("search@example.com", "Search pw 1!")).isOk());
        m_alpha = createPlaylist("Alpha");
        m_beta = createPlaylist("Beta");

        // 18:00 and 19:30 UTC today, shown in the local clock.
        m_now = QDateTime(QDate::currentDate(), QTime(18, 0), Qt::UTC).toSecsSinceEpoch();
        // Both programmes share the same times. Neither title contains "news": the first has the
        // word in its description, the second only in its channel id. This lets the tests show
        // that descriptions are searched and channel ids are not.
        const QByteArray guide =
            u"[{\"channel_id\": \"match.day\", \"start\": %1, \"stop\": %2, \"title\": \"Football Live\","
            " \"description\": \"Highlights and news from the league\"},"
            "{\"channel_id\": \"world.news\", \"start\": %1, \"stop\": %2, \"title\": \"Morning Show\"}]"_s
                .arg(m_now)
                .arg(m_now + 5400)
                .toUtf8();
        // The category ids are text in one stream and a number in the other, and both forms must
        // work. Category 2 has no name in the list, so Match Day shows the bare id as its meta.
        kelora::waitFor(catalog::putCatalogFile(
            m_alpha, ContentType::Live, "v1", "t",
            array(R"([{"category_id": "1", "category_name": "Headlines"}])"),
            array(
                R"([{"stream_id": 1, "name": "World NEWS", "category_id": "1", "epg_channel_id": "world.news",
                       "stream_icon": "http:\/\/img.test/world.png"},
                      {"stream_id": 2, "name": "Match Day", "category_id": 2, "epg_channel_id": "match.day"}])")));
        kelora::waitFor(catalog::putGuide(m_alpha, array(guide)));
        // Here the list has the number 7 and the stream the text "7", and they still have to meet
        // for the row to read "Westerns". Category 8 is not in the list.
        kelora::waitFor(catalog::putCatalogFile(
            m_alpha, ContentType::Vod, "v1", "t",
            array(R"([{"category_id": 7, "category_name": "Westerns"}])"),
            array(R"([{"stream_id": 10, "name": "News of the World", "category_id": "7",
                       "stream_icon": "http:\/\/img.test/news.jpg"},
                      {"stream_id": 11, "name": "Matchmaker", "category_id": 8}])")));
        // No categories at all, so the series shows its id, 9.
        kelora::waitFor(catalog::putCatalogFile(
            m_alpha, ContentType::Series, "v1", "t", {},
            array(R"([{"series_id": 20, "name": "The Newsroom", "category_id": "9"}])")));
        // Beta gets live channels only, so it may appear under TV Channels and in no other
        // section.
        kelora::waitFor(catalog::putCatalogFile(
            m_beta, ContentType::Live, "v1", "t", {},
            array(R"([{"stream_id": 5, "name": "Good News Channel", "category_id": "3"}])")));

        // Created after the cache is filled, because its start-up loads that data into memory. The
        // spy is attached right away so that the end of the start-up is not missed.
        m_main = std::make_unique<MainDataModel>(m_client);
        QSignalSpy finished(m_main.get(), &MainDataModel::startUpFinished);
        QVERIFY(finished.wait(60000));
        // Both guide entries must be in memory before a search for programmes can find them.
        QCOMPARE(m_main->providerData().epgByPlaylist().value(m_alpha).size(), 2);
    }
    void cleanupTestCase() {
        // The data model goes first, while the client it uses is still there. The session is
        // checked because initTestCase can stop before creating it, and logging out needs the
        // account server, which is still running here.
        m_main.reset();
        if (m_session)
            kelora::waitFor(m_session->logout());
    }

    // Before a search the panel invites one; a query of spaces shows the four empty boxes at once,
    // without "No results found." and without searching.
    void blankQuery() {
        SearchModel model;
        model.setDataModel(m_main.get());
        // Checks after each change that the model's signals and indexes agree, and reports a
        // mismatch as a test failure. It is declared after the model so that it is destroyed
        // before it.
        QAbstractItemModelTester tester(model.results(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!model.searched());
        QCOMPARE(model.message(), u"Search to see TV channels, programs, movies, and series."_s);
        QVERIFY(!model.showSections());

        QSignalSpy state(&model, &SearchModel::stateChanged);
        model.setQuery(u"   "_s);
        // No waiting is needed below: a blank query is settled inside submit().
        model.submit();
        QVERIFY(model.searched());
        QVERIFY(!model.searching());
        QVERIFY(model.showSections());
        QCOMPARE(model.message(), QString());
        QCOMPARE(rows(*model.results()),
                 (QStringList{"empty:TV Channels: no results", "empty:Programs (EPG): no results",
                              "empty:Movies: no results", "empty:Series: no results"}));
        QVERIFY(!state.isEmpty());
        // Setting the query also starts the typing pause. Waiting twice its length would let a
        // timer that was left running fire and start a search.
        QTest::qWait(SearchModel::typingPauseMs * 2); // the typed text does not search again
        QVERIFY(!model.searching());
    }

    // Letter case is ignored on both sides; every section groups its matches by provider, in the
    // order of the providers; a programme is found by its description alone.
    void findsAcrossSectionsAndProviders() {
        SearchModel model;
        model.setDataModel(m_main.get());
        QAbstractItemModelTester tester(model.results(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spaces around the word are not part of the search.
        QVERIFY(search(model, u"  news "_s));
        QCOMPARE(model.message(), QString());
        // Sections with matches start closed, so there is one row for each at first.
        QCOMPARE(rows(*model.results()), (QStringList{"section:TV Channels", "section:Programs (EPG)",
                                                      "section:Movies", "section:Series"}));
        openAll(model);
        // Builds the time as the rows show it: local time, in the locale's short format, with a
        // two-digit hour cut to one, so that "hh:mm" becomes "h:mm".
        const QString clock =
            QLocale().toString(QDateTime::fromSecsSinceEpoch(m_now).toLocalTime().time(),
                               QLocale().timeFormat(QLocale::ShortFormat).replace("hh", "h"));
        // With all open, the rows checked below are 2 for World NEWS, 4 for Good News Channel, 7
        // for the programme and 10 for the movie. Good News Channel shows 3 because Beta has no
        // category names.
        QCOMPARE(
            rows(*model.results()),
            (QStringList{
                "section:TV Channels", "group:Alpha (1)", "item:World NEWS | Headlines", "group:Beta (1)",
                "item:Good News Channel | 3", "section:Programs (EPG)", "group:Alpha (1)",
                "item:Football Live | " + clock + u" \u2013 "_s +
                    QLocale().toString(QDateTime::fromSecsSinceEpoch(m_now + 5400).toLocalTime().time(),
                                       QLocale().timeFormat(QLocale::ShortFormat).replace("hh", "h")),
                "section:Movies", "group:Alpha (1)", "item:News of the World | Westerns", "section:Series",
                "group:Alpha (1)", "item:The Newsroom | 9"}));
        // A channel's id joins the playlist id and the stream id, so equal stream ids of two
        // providers stay apart.
        QCOMPARE(model.results()->index(2).data(SearchResultsModel::ItemIdRole).toString(),
                 u"channel-%1-1"_s.arg(m_alpha));
        // A programme has no stream id of its own, so its id is made of the channel id, the start
        // and the stop.
        QCOMPARE(model.results()->index(7).data(SearchResultsModel::ItemIdRole).toString(),
                 u"program-%1-match.day-%2-%3"_s.arg(m_alpha).arg(m_now).arg(m_now + 5400));
        // A channel's logo comes with it; a movie's poster follows from the catalogue.
        QCOMPARE(model.results()->index(2).data(SearchResultsModel::PictureRole).toString(),
                 u"http://img.test/world.png"_s);
        // The poster is looked up after the search has ended, so this check retries until it
        // arrives.
        QTRY_COMPARE(model.results()->index(10).data(SearchResultsModel::PictureRole).toString(),
                     u"http://img.test/news.jpg"_s);
        // Beta's channel has no icon in the catalogue, so its picture is empty.
        QCOMPARE(model.results()->index(4).data(SearchResultsModel::PictureRole).toString(), QString());

        // Closing a section hides its groups and items; the groups stay open inside it.
        model.activate(0);
        QCOMPARE(rows(*model.results()).mid(0, 2),
                 (QStringList{"section:TV Channels", "section:Programs (EPG)"}));
        model.activate(0);
        // The item is back at row 2 without opening its group again.
        QCOMPARE(rows(*model.results()).value(2), u"item:World NEWS | Headlines"_s);

        // The word occurs only in the description of Football Live, in lower case.
        QVERIFY(search(model, u"LEAGUE"_s));
        QCOMPARE(rows(*model.results()),
                 (QStringList{"empty:TV Channels: no results", "section:Programs (EPG)",
                              "empty:Movies: no results", "empty:Series: no results"}));

        QVERIFY(search(model, u"nowhere to be found"_s));
        QCOMPARE(model.message(), u"No results found."_s);
        // The message does not empty the list: the four empty boxes are still in the model.
        QCOMPARE(model.results()->rowCount(), 4);
    }

    // A switched-off section is not searched and shows its empty box; the switch itself does not
    // search again.
    void sectionFilters() {
        SearchModel model;
        model.setDataModel(m_main.get());
        QVERIFY(search(model, u"news"_s));
        // Attached after the first search, so it counts only what the switch causes.
        QSignalSpy results(model.results(), &SearchResultsModel::resultsChanged);
        model.setFilter(Movies, false);
        QCOMPARE(model.filters().at(Movies).toMap().value("enabled").toBool(), false);
        QCOMPARE(results.count(), 0);
        // All sections are closed, so the section's number is also its row. The matches found
        // before stay until the next search.
        QCOMPARE(rows(*model.results()).value(Movies), u"section:Movies"_s);
        model.submit();
        QVERIFY(QTest::qWaitFor([&] { return !model.searching(); }, 20000));
        QCOMPARE(rows(*model.results()), (QStringList{"section:TV Channels", "section:Programs (EPG)",
                                                      "empty:Movies: no results", "section:Series"}));

        for (int s : {Channels, Programs, Series})
            model.setFilter(s, false);
        // With all sections off, the search ends inside submit(). The message stays empty, unlike
        // after a search that ran and found nothing.
        model.submit(); // nothing left to search in
        QVERIFY(!model.searching());
        QCOMPARE(model.message(), QString());
        QCOMPARE(rows(*model.results()).value(Series), u"empty:Series: no results"_s);
    }

    // Only the latest search sets results, whichever finishes last; a blank search also voids one
    // still running.
    void latestSearchWins() {
        SearchModel model;
        model.setDataModel(m_main.get());
        QSignalSpy results(model.results(), &SearchResultsModel::resultsChanged);
        model.setQuery(u"news"_s);
        // The event loop does not run between the two submits, so the first search cannot deliver
        // its answer before the second has replaced it.
        model.submit();
        model.setQuery(u"match"_s);
        model.submit();
        QVERIFY(QTest::qWaitFor([&] { return !model.searching(); }, 20000));
        QTest::qWait(200); // the first search's answers have arrived by now too
        // One change of results for two searches: the answer of the first was dropped and not
        // shown briefly.
        QCOMPARE(results.count(), 1);
        openAll(model);
        // The Programs section is empty although a programme is on the channel "match.day", since
        // neither its title nor its description contains "match". Match Day and Matchmaker show
        // the bare ids of categories without a name.
        QCOMPARE(rows(*model.results()),
                 (QStringList{"section:TV Channels", "group:Alpha (1)", "item:Match Day | 2",
                              "empty:Programs (EPG): no results", "section:Movies", "group:Alpha (1)",
                              "item:Matchmaker | 8", "empty:Series: no results"}));

        model.setQuery(u"news"_s);
        model.submit();
        model.setQuery(QString());
        // The blank query finishes at once while the search for "news" is still open; the wait
        // gives that search time to deliver an answer that must be ignored.
        model.submit();
        QTest::qWait(200);
        QVERIFY(!model.searching());
        QCOMPARE(model.results()->rowCount(), 4);
        QVERIFY(!model.results()->hasItems());
    }

    // Typing searches once the text rests.
    void searchesWhileTyping() {
        SearchModel model;
        model.setDataModel(m_main.get());
        model.setQuery(u"new"_s);
        model.setQuery(u"news"_s);
        // Each change of the text starts the pause over, and no event has been handled yet, so no
        // search has begun.
        QCOMPARE(model.request(), 0);
        // Both conditions are needed: before the pause ends, searching() is false as well, and
        // that check alone would pass too early.
        QVERIFY(QTest::qWaitFor([&] { return model.searched() && !model.searching(); }, 20000));
        // Two changes of the text led to one search, not two.
        QCOMPARE(model.request(), 1);
        QVERIFY(model.results()->hasItems());
    }

    // Choosing a result asks the shell to show it on its own page.
    void opensResults() {
        SearchModel model;
        model.setDataModel(m_main.get());
        MainShell shell;
        shell.setDataModel(m_main.get());
        // Both objects live in the same thread, so the shell has handled the request by the time
        // activate() returns.
        QObject::connect(&model, &SearchModel::openRequested, &shell, &MainShell::openItem);
        QVERIFY(search(model, u"news"_s));
        // The items can be activated only when they are rows, so all groups are opened first.
        openAll(model);
        const SearchResultsModel& results = *model.results();

        struct Case {
            QString title, page;
            QVariantMap request;
        };
        // The programme's request names the channel it runs on: its guide id "match.day" leads to
        // stream 2, Match Day. With the start and stop, the guide page can then find the programme
        // itself.
        const QList<Case> cases{
            {u"World NEWS"_s,
             u"epg"_s,
             {{"kind", "channel"},
              {"playlistId", m_alpha},
              {"streamId", "1"},
              {"categoryId", "1"},
              {"name", "World NEWS"}}},
            {u"Football Live"_s,
             u"epg"_s,
             {{"kind", "programme"},
              {"playlistId", m_alpha},
              {"streamId", "2"},
              {"categoryId", "2"},
              {"name", "Match Day"},
              {"epgChannelId", "match.day"},
              {"start", m_now},
              {"stop", m_now + 5400},
              {"title", "Football Live"}}},
            {u"News of the World"_s,
             u"movies"_s,
             {{"kind", "movie"},
              {"playlistId", m_alpha},
              {"streamId", "10"},
              {"categoryId", "7"},
              {"name", "News of the World"}}},
            {u"The Newsroom"_s,
             u"series"_s,
             {{"kind", "series"},
              {"playlistId", m_alpha},
              {"streamId", "20"},
              {"categoryId", "9"},
              {"name", "The Newsroom"}}},
        };
        for (const Case& c : cases) {
            // Each case starts from the search page, so the page compared at the end shows that
            // the request caused the change.
            shell.showPage(Page::Search);
            QSignalSpy asked(&model, &SearchModel::openRequested);
            model.activate(rowOf(results, c.title));
            QCOMPARE(asked.count(), 1);
            // Taking the request also keeps the cases apart, as each reads what its own activation
            // left.
            QVariantMap request = shell.takePendingOpen();
            // Numbers may arrive as int or double, depending on how the request was built. They
            // are brought to 64-bit integers, the type of m_now, so that the comparison depends on
            // the values.
            for (auto v = request.begin(); v != request.end(); ++v)
                if (v->typeId() == QMetaType::Double || v->typeId() == QMetaType::Int)
                    *v = v->toLongLong();
            QCOMPARE(request, c.request);
            QCOMPARE(shell.currentPage(), c.page);
        }
        QSignalSpy asked(&model, &SearchModel::openRequested);
        // Row 0 is the TV Channels section.
        model.activate(0); // a header only opens or closes
        QCOMPARE(asked.count(), 0);
    }

    // When the catalogue cannot be read, the search ends without new results.
    void unreadableCatalogueKeepsResults() {
        SearchModel model;
        model.setDataModel(m_main.get());
        QVERIFY(search(model, u"news"_s));
        // Text that is not valid stream data makes reading the series fail. It stays in the
        // database for the rest of the run, so slots that need the series must come before this
        // one.
        sql("UPDATE files SET streams='damaged' WHERE type='series'");
        // Has to be registered before the search that logs it. The test also fails if the message
        // does not appear, which proves that the damaged data was really read.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"Failed to get cached series"_s));
        QSignalSpy results(model.results(), &SearchResultsModel::resultsChanged);
        // The search still ends after the failed read; otherwise this would run into the time
        // limit.
        QVERIFY(search(model, u"match"_s));
        // "match" has hits among the channels and movies, yet nothing is replaced: one section
        // that fails discards the whole search.
        QCOMPARE(results.count(), 0);
        // No series matches "match", so a section with content here can only come from the earlier
        // search for "news".
        QCOMPARE(rows(*model.results()).value(Series), u"section:Series"_s);
        QVERIFY(model.searched());
    }
};

// The models are tested without a view, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
