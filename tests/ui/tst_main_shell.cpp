/*
 * Checks how the main shell stores, repairs and restores its state, and how navigation, Back and
 * category choices change it. The ShellState tests pass a text through the settings file into
 * load, restore and mergedOver. The others drive a MainShell, either with settings alone or
 * started in full against the two servers made in initTestCase. They all share one settings file,
 * so a test that starts the shell in full first stores the record it wants. Slots run in the order
 * written, and the first must stay first: it needs an account without playlists, then creates the
 * two that later tests use.
 */
#include "account/session_controller.h"
#include "account/session_store.h"
#include "account_server.h"
#include "fixture_server.h"
#include "loader/main_data_model.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/settings_store.h"
#include "test_env.h"
#include "ui/live/live_screen_model.h"
#include "ui/navigation/back_layer.h"
#include "ui/navigation/main_shell.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// The file order differs from the order the tests expect: News comes before Kids here, yet Kids is
// expected as the first category, and the News channels stand as Zeta, Ärzte TV, alpha, Émile,
// beta. Sorting the entries here would let a shell that merely keeps file order pass. The hex
// escapes are UTF-8 bytes, and each ends where it should because the next letter, r or m, is not a
// hex digit.
const char* newsAndKids = "#EXTM3U\n"
                          "#EXTINF:-1 group-title=\"News\",Zeta\nhttp://media.test/1.ts\n"
                          "#EXTINF:-1 group-title=\"Kids\",Bo\nhttp://media.test/2.ts\n"
                          "#EXTINF:-1 group-title=\"News\",\xc3\x84rzte TV\nhttp://media.test/3.ts\n"
                          "#EXTINF:-1 group-title=\"News\",alpha\nhttp://media.test/4.ts\n"
                          "#EXTINF:-1 group-title=\"News\",\xc3\x89mile\nhttp://media.test/5.ts\n"
                          "#EXTINF:-1 group-title=\"News\",beta\nhttp://media.test/6.ts\n";
// Its one category, Sport, does not occur in the other playlist, so a selection of Sport also
// tells which provider it came from.
const char* sport = "#EXTM3U\n"
                    "#EXTINF:-1 group-title=\"Sport\",Match\nhttp://media.test/7.ts\n";

// Lets the free helpers below reach the fixture's Settings, which the test object owns. It is null
// until initTestCase has run, so asStored must not be called before that.
Settings* theSettings = nullptr; // the test's, set up in initTestCase
QString theSettingsFile;         // its file

// Reads through a store of its own, opened on the same file, so the result is what was really
// written and not what a Settings object holds. A missing key and an empty text both come back as
// an empty string.
QString stored() {
    return SettingsStore(theSettingsFile).get(Settings::shellStateKey).value_or(QString());
}
// Writes the raw text past Settings, which is how a test can plant a record that is not valid
// JSON. It counts on Settings seeing a value written through another store.
void store(const QString& text) {
    SettingsStore(theSettingsFile).set(Settings::shellStateKey, text);
}
// The record the shell reads once `text` is stored.
QJsonObject asStored(const QString& text) {
    store(text);
    return theSettings->shellState();
}
} // namespace

// The main shell's rules: the stored state and its restore, and the shell over real data from
// the real account server and M3U playlists on a loopback fixture server.
class TestMainShell : public QObject {
    Q_OBJECT
    QTemporaryDir m_web;
    // Members are destroyed in reverse order, so the session goes first, then the store and
    // servers it talks to, then the settings it refers to, and the temporary folder last. Keep the
    // session below everything it uses.
    std::unique_ptr<test::TempDataDir> m_data;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::AccountServer> m_account;
    std::unique_ptr<test::FixtureServer> m_media;
    SessionStore m_store;
    std::unique_ptr<SessionController> m_session;
    QString m_alpha, m_beta; // provider ids, in the shell's order

    // Creates the playlist record on the account server under the signed-in user, so signup must
    // have succeeded. A failed request gives an empty id instead of stopping the test, which is
    // why the caller checks both ids.
    QString createPlaylist(const QString& name, const QString& file) {
        const QJsonObject fields{{"user", m_store.userId()},
                                 {"name", name},
                                 {"type", "m3u"},
                                 {"url", m_media->url("/" + file)},
                                 {"enabled", true}};
        const auto r = kelora::waitFor(m_session->client().create("playlists", fields));
        return r ? r.value().value("id").toString() : QString();
    }

    // A shell as sign-in makes it, once its data model has loaded and refreshed every provider
    // (so that no refresh is left running when the test drops the shell).
    std::unique_ptr<MainShell> startShell() {
        // Settings go in before the session, so the stored record is at hand when the session
        // starts the loading. The spy is attached only after setSession, so this relies on
        // startUpFinished arriving later from the event loop; emitted inside setSession it would
        // be missed and the wait would run out. Null means a timeout or a shell that restored
        // nothing, and callers must check for it.
        auto shell = std::make_unique<MainShell>();
        shell->setSettings(m_settings.get());
        shell->setSession(m_session.get());
        QSignalSpy done(shell->dataModel(), &MainDataModel::startUpFinished);
        if (!done.wait(20000) || !shell->restored())
            return nullptr;
        return shell;
    }

private slots:
    void initTestCase() {
        // The channel order checked later depends on the locale's collation, so the locale is
        // fixed here and does not vary with the machine running the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The file names must match those given to createPlaylist, because the fixture server
        // serves this folder. Each QFile closes at the end of its pass, so the text is on disk
        // before the server is asked for it.
        for (const auto& [file, text] : {std::pair{"news.m3u", newsAndKids}, std::pair{"sport.m3u", sport}}) {
            QFile f(m_web.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        m_data = std::make_unique<test::TempDataDir>();
        m_settings = std::make_unique<Settings>(m_data->path());
        theSettings = m_settings.get();
        theSettingsFile = AppPaths::settingsFile(m_data->path());
        m_account = std::make_unique<test::AccountServer>();
        m_media = std::make_unique<test::FixtureServer>(m_web.path());
        QVERIFY(m_account->isRunning() && m_media->isRunning());
        // The client keeps a pointer to m_store and is told the account server's address, so the
        // server has to be running by now. Signup then fills the store with the user whose id
        // createPlaylist sends.
        m_session = std::make_unique<SessionController>(
            std::make_shared<AccountClient>(&m_store, m_account->url()), *m_settings);
        kelora::waitFor(m_session->refresh());
        QVERIFY(kelora::waitFor(m_session->signup("shell@example.com", "Shell pw 12")).isOk());
    }
    void cleanupTestCase() { kelora::waitFor(m_session->logout()); }

    // First, while the account has no providers: nothing is restored and nothing is written.
    void withoutPlaylistsNothingIsRestoredOrSaved() {
        // The key "future" is one the shell does not know. Comparing the whole text afterwards
        // therefore shows that the record was left alone, not rewritten with the same page.
        store(uR"({"currentPage":"movies","future":1})"_s);
        MainShell shell;
        shell.setSettings(m_settings.get());
        shell.setSession(m_session.get());
        // Waits until the empty list has really arrived. Checked earlier, the missing restore
        // would prove nothing, as the shell would still be loading.
        QTRY_VERIFY_WITH_TIMEOUT(!shell.playlistsLoading(), 20000);
        QCOMPARE(shell.view(), MainShell::View::NoPlaylists);
        QVERIFY(!shell.restored());
        // A page change would normally be saved. As nothing was restored here, saving would
        // replace the user's record with defaults, so the text must stay as it was.
        shell.chooseNavItem("devices");
        QCOMPARE(stored(), uR"({"currentPage":"movies","future":1})"_s);

        // Beta is created before Alpha, yet later tests expect Alpha as the first provider. So the
        // shell's order is shown not to be the order of creation.
        m_beta = createPlaylist("Beta List", "sport.m3u");
        m_alpha = createPlaylist("Alpha List", "news.m3u");
        QVERIFY(!m_alpha.isEmpty() && !m_beta.isEmpty());
    }

    // Each row gives a stored text and the fields expected from it. The mistyped row has every
    // field of the wrong type, and each must fall back to its own default without failing the
    // load.
    void loadShellState_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<double>("scrollTop");
        QTest::addColumn<QString>("moviesPlaylist");
        QTest::newRow("not JSON") << "{nope"
                                  << "epg" << QStringList() << 0.0 << "";
        QTest::newRow("not an object") << "[1]"
                                       << "epg" << QStringList() << 0.0 << "";
        // The category id is the number 7, while the playlist id beside it is a proper string. The
        // playlist must be kept and the category dropped, so one bad field does not cost its
        // neighbour.
        QTest::newRow("well typed") << R"({"currentPage":"series","expandedPlaylistIds":["a","b"],
            "accordionScrollTop":240,"moviesSectionState":{"selectedPlaylistId":"a","selectedCategoryId":7}})"
                                    << "series" << QStringList{"a", "b"} << 240.0 << "a";
        QTest::newRow("mistyped") << R"({"currentPage":5,"expandedPlaylistIds":"a","accordionScrollTop":"9",
            "moviesSectionState":"a"})"
                                  << "epg" << QStringList() << 0.0 << "";
    }
    void loadShellState() {
        QFETCH(QString, text);
        QFETCH(QString, page);
        QFETCH(QStringList, expanded);
        QFETCH(double, scrollTop);
        QFETCH(QString, moviesPlaylist);
        const ShellState s = ShellState::load(asStored(text));
        QCOMPARE(pageId(s.currentPage), page);
        QCOMPARE(s.expandedPlaylistIds, expanded);
        QCOMPARE(s.accordionScrollTop, scrollTop);
        QCOMPARE(s.moviesSectionState.selectedPlaylistId.value_or(""), moviesPlaylist);
        QVERIFY(!s.moviesSectionState.selectedCategoryId); // a number is no id
        // An empty record and a default-built state must be equal, so a first start and a damaged
        // record lead to the same place.
        QCOMPARE(ShellState::load(QJsonObject()), ShellState());
    }

    // The stored state against providers p1 (categories c1, c2 loaded) and p2 (still loading).
    void restoreShellState_data() {
        // The expected values cover three repairs: an unusable page becomes the guide, a missing
        // provider becomes the first one, and a category missing from a loaded list becomes that
        // list's first.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expanded");
        QTest::newRow("nothing stored") << ""
                                        << "epg"
                                        << "p1"
                                        << "c1" << QStringList();
        QTest::newRow("unknown page") << R"({"currentPage":"tv"})"
                                      << "epg"
                                      << "p1"
                                      << "c1" << QStringList();
        QTest::newRow("about opens the guide") << R"({"currentPage":"about"})"
                                               << "epg"
                                               << "p1"
                                               << "c1" << QStringList();
        QTest::newRow("settings is accepted") << R"({"currentPage":"settings"})"
                                              << "settings"
                                              << "p1"
                                              << "c1" << QStringList();
        QTest::newRow("kept") << R"({"selectedPlaylistId":"p1","selectedCategoryId":"c2"})"
                              << "epg"
                              << "p1"
                              << "c2" << QStringList();
        QTest::newRow("provider gone") << R"({"selectedPlaylistId":"gone","selectedCategoryId":"x"})"
                                       << "epg"
                                       << "p1"
                                       << "c1" << QStringList();
        QTest::newRow("category gone") << R"({"selectedPlaylistId":"p1","selectedCategoryId":"x"})"
                                       << "epg"
                                       << "p1"
                                       << "c1" << QStringList();
        // The same unknown category "x" is replaced by c1 under p1 but kept under p2. The
        // categories of p2 are not loaded yet, so the choice cannot be judged and must not be
        // thrown away.
        QTest::newRow("categories loading") << R"({"selectedPlaylistId":"p2","selectedCategoryId":"x"})"
                                            << "epg"
                                            << "p2"
                                            << "x" << QStringList();
        // Filtering keeps the stored order: gone, p2, p1 becomes p2, p1, not the order of the
        // provider list.
        QTest::newRow("expanded filtered") << R"({"expandedPlaylistIds":["gone","p2","p1"]})"
                                           << "epg"
                                           << "p1"
                                           << "c1" << QStringList{"p2", "p1"};
    }
    void restoreShellState() {
        QFETCH(QString, text);
        QFETCH(QString, page);
        QFETCH(QString, provider);
        QFETCH(QString, category);
        QFETCH(QStringList, expanded);
        // nullopt means the categories are still loading, which differs from an empty list, where
        // they would be known to be none.
        const QList<ShellState::Provider> providers{{"p1", QStringList{"c1", "c2"}}, {"p2", std::nullopt}};
        ShellState stored = ShellState::load(asStored(text));
        // Set to a value other than zero, so that the zero expected below shows a reset and not
        // just a default.
        stored.accordionScrollTop = 300;
        const ShellState s = ShellState::restore(stored, providers);
        QCOMPARE(pageId(s.currentPage), page);
        QCOMPARE(s.selectedPlaylistId.value_or(""), provider);
        QCOMPARE(s.selectedCategoryId.value_or(""), category);
        QCOMPARE(s.expandedPlaylistIds, expanded);
        QCOMPARE(s.accordionScrollTop, 0.0); // the list starts at the top after a restart
        // With no providers there is nothing to fall back on, so the selection stays empty instead
        // of naming a provider that does not exist.
        QVERIFY(!ShellState::restore(stored, {}).selectedPlaylistId);
    }

    // Saving must keep keys this program does not know, both at the top ("future") and inside a
    // section ("extra"). Known keys are replaced, so p1 becomes p2, and an unset category is
    // written as null, not left out. A stored text that is not JSON counts as an empty record, and
    // the state still survives the round trip.
    void saveMergesOverTheStoredRecord() {
        ShellState s;
        s.moviesSectionState = {u"p2"_s, std::nullopt};
        const QJsonObject merged = s.mergedOver(
            asStored(uR"({"future":1,"moviesSectionState":{"selectedPlaylistId":"p1","extra":true}})"_s));
        QCOMPARE(merged.value("future").toInt(), 1);
        QCOMPARE(merged.value("moviesSectionState").toObject(),
                 (QJsonObject{
                     {"selectedPlaylistId", "p2"}, {"selectedCategoryId", QJsonValue()}, {"extra", true}}));
        QCOMPARE(merged.value("currentPage").toString(), "epg");
        QCOMPARE(ShellState::load(s.mergedOver(asStored(u"not json"_s))), s);
    }

    // What a restart brings back, and its fall-backs.
    void restartRestores_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("beta");
        QTest::addColumn<QString>("category");
        QTest::newRow("nothing stored: first provider and category") << ""
                                                                     << "epg" << false << "Kids";
        QTest::newRow("unknown page") << R"({"currentPage":"guide"})"
                                      << "epg" << false << "Kids";
        QTest::newRow("settings is restored as itself") << R"({"currentPage":"settings"})"
                                                        << "settings" << false << "Kids";
        // Sport exists only in the Beta playlist. With the stored provider gone the shell falls
        // back to Alpha, where Sport is unknown, so Kids, the first category there, takes its
        // place. The page is still valid and stays on series.
        QTest::newRow("provider gone") << R"({"currentPage":"series","selectedPlaylistId":"gone",
            "selectedCategoryId":"Sport"})"
                                       << "series" << false << "Kids";
    }
    void restartRestores() {
        QFETCH(QString, text);
        QFETCH(QString, page);
        QFETCH(bool, beta);
        QFETCH(QString, category);
        store(text);
        auto shell = startShell();
        QVERIFY(shell);
        QCOMPARE(shell->currentPage(), page);
        QCOMPARE(shell->selectedPlaylistId(), beta ? m_beta : m_alpha);
        // A stored category the list no longer has is repaired to the first one (by the shell
        // while another page shows); with none, the first loaded category follows.
        QTRY_COMPARE(shell->selectedCategoryId(), category);
        // Reads the record again after the start, so a restore that saved some other page over it
        // would show up here.
        QCOMPARE(pageId(ShellState::load(theSettings->shellState()).currentPage), page);
    }

    void restartBringsBackTheSelection() {
        // Clears what earlier tests left, so the first shell starts on the guide and its first
        // selectCategory is a live choice.
        store({});
        {
            // The inner block destroys this shell before the next one starts, so the second can
            // know the selection only from the stored record.
            auto shell = startShell();
            QVERIFY(shell);
            // Order matters: this choice is made on the guide and becomes the live selection. The
            // next one is made after the switch to Movies, so Alpha and Kids go to the Movies
            // section and the live selection stays Beta and Sport.
            shell->selectCategory(m_beta, "Sport");
            shell->chooseNavItem("movies");
            shell->selectCategory(m_alpha, "Kids");
            shell->setExpandedPlaylists({m_beta});
            shell->setAccordionScroll(180);
        }
        auto shell = startShell();
        QVERIFY(shell);
        QCOMPARE(shell->currentPage(), "movies");
        QCOMPARE(shell->selectedPlaylistId(), m_beta);
        QCOMPARE(shell->selectedCategoryId(), "Sport");
        QCOMPARE(shell->moviesSectionState().value("selectedCategoryId"), "Kids");
        QCOMPARE(shell->expandedPlaylists(), QStringList{m_beta});
        // The scroll position of 180 set above is dropped on purpose by the restore, while the
        // expanded playlists are kept.
        QCOMPARE(shell->accordionScrollTop(), 0.0);
        QCOMPARE(shell->caption(), "Movies");
        // The entry "tv" leads to the guide, whose caption is built from the live playlist and
        // category instead of the page's name.
        shell->chooseNavItem("tv");
        QCOMPARE(shell->caption(), QString::fromUtf8("Beta List · Sport"));
    }

    // A category chosen while Movies or Series shows is that page's; elsewhere it is the live
    // selection, which also closes the sidebar.
    void categoryRouting_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("changed");
        QTest::newRow("live") << "epg"
                              << "live";
        QTest::newRow("search") << "search"
                                << "live";
        QTest::newRow("movies") << "movies"
                                << "movies";
        QTest::newRow("series") << "series"
                                << "series";
    }
    void categoryRouting() {
        QFETCH(QString, page);
        QFETCH(QString, changed);
        store({});
        auto shell = startShell();
        QVERIFY(shell);
        // The id is dereferenced unchecked, so each row of the data must name a page that
        // pageFromId knows.
        shell->showPage(*pageFromId(page));
        shell->setSidebarState(2);
        shell->selectCategory(m_beta, "Sport");
        // The shell starts on Alpha, so finding Beta here can only come from the choice just made.
        // Comparing truth values checks both sides: exactly the section named in the row changed,
        // and the other two did not.
        QCOMPARE(shell->selectedPlaylistId() == m_beta, changed == "live");
        QCOMPARE(shell->sidebarState(), changed == "live" ? 0 : 2);
        QCOMPARE(shell->moviesSectionState().value("selectedPlaylistId") == m_beta, changed == "movies");
        QCOMPARE(shell->seriesSectionState().value("selectedPlaylistId") == m_beta, changed == "series");

        // The live screen's repair only moves the live selection.
        shell->repairLiveSelection(m_alpha, "News");
        QCOMPARE(shell->selectedCategoryId(), "News");
        QCOMPARE(shell->sidebarState(), changed == "live" ? 0 : 2);
        QCOMPARE(shell->moviesSectionState().value("selectedPlaylistId") == m_beta, changed == "movies");
    }

    // The live screen over the shell's data and selection: rows in the user's locale order, and
    // the preview follows the row clicked.
    void channelsInLocaleOrder() {
        // The live model is fed by hand from the shell's data and selection. Expected rows are 0
        // alpha, 1 Ärzte TV, 2 beta, 3 Émile, 4 Zeta: case and accents do not push a name to the
        // end. Bo belongs to Kids and must not appear.
        store({});
        auto shell = startShell();
        QVERIFY(shell);
        shell->selectCategory(m_alpha, "News");
        LiveScreenModel live;
        live.setSource(shell->dataModel());
        live.setPlaylistId(shell->selectedPlaylistId());
        live.setCategoryId(shell->selectedCategoryId());
        QStringList shown;
        for (int row = 0; row < live.channelCount(); ++row)
            shown << live.channelAt(row).name;
        QCOMPARE(shown, QString::fromUtf8("alpha,Ärzte TV,beta,Émile,Zeta").split(','));

        // First activation previews in the bar, the second goes full screen, another channel
        // replaces the preview in the bar.
        live.chooseRow(1);
        QCOMPARE(live.previewChannel().name, QString::fromUtf8("Ärzte TV"));
        QCOMPARE(live.previewChannel().id, live.keyAt(1));
        // Row 1 is the third entry of the playlist file, so the address proves that a sorted row
        // still maps to its own channel.
        QCOMPARE(live.previewChannel().url, "http://media.test/3.ts");
        QCOMPARE(live.previewMode(), LiveScreenModel::Bar);
        live.chooseRow(1);
        QCOMPARE(live.previewMode(), LiveScreenModel::FullScreen);
        live.chooseRow(2);
        QCOMPARE(live.previewChannel().name, "beta");
        QCOMPARE(live.previewMode(), LiveScreenModel::Bar);
        live.showFullScreen(4);
        QCOMPARE(live.previewChannel().name, "Zeta");
        QCOMPARE(live.previewMode(), LiveScreenModel::FullScreen);
        // There are only rows 0 to 4. The focus takes the number 9 as given, but with no channel
        // there the preview stays on Zeta.
        live.chooseRow(9);
        QCOMPARE(live.focusedIndex(), 9);
        QCOMPARE(live.previewChannel().name, "Zeta");

        live.focusChannel(live.keyAt(3));
        QCOMPARE(live.focusedIndex(), 3);
        // An unknown key leaves the focus where it was, on row 3, instead of clearing it.
        live.focusChannel("no such channel");
        QCOMPARE(live.focusedIndex(), 3);
    }

    void sidebarMenuAndEscape() {
        // The sidebar is 0 when closed, and both 1 and 2 count as open: toggling goes from 0 to 2,
        // and from either 1 or 2 to 0. closeSidebar returns whether there was anything to close,
        // so a caller can tell if the key press was used up.
        MainShell shell;
        shell.setSettings(m_settings.get());
        QVERIFY(!shell.closeSidebar());
        shell.toggleSidebar();
        QCOMPARE(shell.sidebarState(), 2);
        shell.toggleSidebar();
        QCOMPARE(shell.sidebarState(), 0);
        shell.setSidebarState(1);
        QVERIFY(shell.closeSidebar());
        QCOMPARE(shell.sidebarState(), 0);
        shell.setSidebarState(1);
        shell.toggleSidebar();
        QCOMPARE(shell.sidebarState(), 0);
        // Without a desktop window the size request fails; the shell carries on.
        HostBridge host;
        shell.setHost(&host);
        shell.shown();
        // Lets the event loop run, so a late answer to the size request would arrive while the
        // shell still exists.
        QTest::qWait(50);
        QCOMPARE(shell.currentPage(), "epg");
    }

    // Back: the layer a page opened last closes first; an open sidebar closes, but only in the
    // frame; then the pages go back one at a time, never to one twice; on the guide with nothing
    // before it the sidebar opens.
    void backRule() {
        store(uR"({"currentPage":"epg"})"_s);
        auto shell = startShell();
        QVERIFY(shell);
        QCOMPARE(shell->page(), Page::Guide);
        for (Page p : {Page::Movies, Page::Search, Page::Devices})
            shell->showPage(p);
        // The history holds the pages before the current one, oldest first. Devices is showing, so
        // it is not in the list.
        QCOMPARE(shell->pageHistory(), (QList<Page>{Page::Guide, Page::Movies, Page::Search}));

        BackLayer detail, player;
        QSignalSpy closeDetail(&detail, &BackLayer::closeRequested);
        QSignalSpy closePlayer(&player, &BackLayer::closeRequested);
        detail.setShell(shell.get());
        player.setShell(shell.get());
        // The player opens first and the detail second, although setShell ran the other way round.
        // The order of opening decides which layer Back reaches.
        player.setOpen(true);
        detail.setOpen(true);
        // back only asks the top layer to close by its signal. The layer stays on top until its
        // owner calls setOpen(false), which is why the test does so before going back again.
        shell->back();
        QCOMPARE(closeDetail.size(), 1);
        QCOMPARE(closePlayer.size(), 0);
        detail.setOpen(false);
        shell->back();
        QCOMPARE(closePlayer.size(), 1);
        {
            BackLayer gone;
            gone.setShell(shell.get());
            gone.setOpen(true);
        } // a page that went away with its layer open leaves nothing behind
        player.setOpen(false);
        QCOMPARE(shell->page(), Page::Devices);

        // The devices page covers the frame: its sidebar does not count.
        shell->setSidebarState(1);
        shell->back();
        QCOMPARE(shell->page(), Page::Search);
        QCOMPARE(shell->sidebarState(), 1);
        shell->back();
        QCOMPARE(shell->sidebarState(), 0);
        QCOMPARE(shell->page(), Page::Search);
        shell->back();
        QCOMPARE(shell->page(), Page::Movies);
        shell->back();
        QCOMPARE(shell->page(), Page::Guide);
        // With no page left, Back alternates: it opens the sidebar to 2, and the next press closes
        // it to 0.
        shell->back();
        QCOMPARE(shell->sidebarState(), 2);
        shell->back();
        QCOMPARE(shell->sidebarState(), 0);

        // Guide, Search, Guide: back to Search once, then to the guide, not round again.
        shell->showPage(Page::Search);
        shell->showPage(Page::Guide);
        shell->back();
        QCOMPARE(shell->page(), Page::Search);
        shell->back();
        QCOMPARE(shell->page(), Page::Guide);
        shell->back();
        QCOMPARE(shell->sidebarState(), 2);
        // A page's own Back with nothing before it is the guide.
        shell->setSidebarState(0);
        shell->showPage(Page::Playlists);
        shell->leavePage();
        QCOMPARE(shell->page(), Page::Guide);
        QVERIFY(shell->pageHistory().isEmpty());
    }

    void openItemLeadsToItsPage() {
        MainShell shell;
        shell.setSettings(m_settings.get());
        // Channels and programmes both open on the guide. Each pass starts from Search, so the
        // page change is seen for each kind.
        const QList<std::pair<QString, QString>> cases{{u"movie"_s, u"movies"_s},
                                                       {u"series"_s, u"series"_s},
                                                       {u"channel"_s, u"epg"_s},
                                                       {u"programme"_s, u"epg"_s}};
        for (const auto& [kind, page] : cases) {
            shell.showPage(Page::Search);
            const QVariantMap request{
                {u"kind"_s, kind}, {u"playlistId"_s, u"p1"_s}, {u"streamId"_s, u"42"_s}};
            shell.openItem(request);
            QCOMPARE(shell.currentPage(), page);
            // pendingOpen only looks at the request, while takePendingOpen hands it over and
            // clears it. The second take must be empty, or the page would open the same item again
            // later.
            QCOMPARE(shell.pendingOpen(), request);
            QCOMPARE(shell.takePendingOpen(), request);
            QVERIFY(shell.takePendingOpen().isEmpty());
        }
    }

    // Every row starts on Search with the sidebar at 1, so a 1 in the result means the entry left
    // it alone. Entry ids and page ids differ in places: "shows" opens "series" and "tv" opens
    // "epg", and the active mark uses the entry id.
    void navigationEntries_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("sidebar");
        QTest::addColumn<QString>("active");
        QTest::newRow("search") << "search"
                                << "search" << 2 << "search";
        QTest::newRow("tv keeps the sidebar") << "tv"
                                              << "epg" << 1 << "tv";
        QTest::newRow("movies") << "movies"
                                << "movies" << 2 << "movies";
        QTest::newRow("shows") << "shows"
                               << "series" << 2 << "shows";
        QTest::newRow("playlists") << "playlists"
                                   << "playlists" << 0 << "playlists";
        QTest::newRow("devices") << "devices"
                                 << "devices" << 0 << "devices";
        QTest::newRow("settings") << "settings"
                                  << "settings" << 2 << "settings";
        QTest::newRow("about does nothing") << "about"
                                            << "search" << 1 << "search";
    }
    void navigationEntries() {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        QFETCH(int, sidebar);
        QFETCH(QString, active);
        MainShell shell;
        shell.setSettings(m_settings.get());
        shell.showPage(Page::Search);
        shell.setSidebarState(1);
        // Choosing "about" changes neither page nor sidebar; its only effect here is this signal,
        // which no other entry may send.
        QSignalSpy about(&shell, &MainShell::aboutRequested);
        shell.chooseNavItem(entry);
        QCOMPARE(shell.currentPage(), page);
        QCOMPARE(shell.sidebarState(), sidebar);
        QCOMPARE(about.count(), entry == "about" ? 1 : 0);
        NavItemsModel* nav = shell.navItems();
        // All active entries are collected, so the comparison fails when two are marked or none
        // is, not only when the wrong one is.
        QStringList activeIds;
        for (int i = 0; i < nav->rowCount(); ++i)
            if (nav->data(nav->index(i), NavItemsModel::ActiveRole).toBool())
                activeIds << nav->data(nav->index(i), NavItemsModel::IdRole).toString();
        QCOMPARE(activeIds, QStringList{active});
    }
};

QTEST_MAIN(TestMainShell)
#include "tst_main_shell.moc"
