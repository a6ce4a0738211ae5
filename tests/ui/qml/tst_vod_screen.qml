import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Navigation
import Kelora.Shell
import Kelora.Vod
import Kelora.Test

// The Movies and Series screens in the real frame over the fixture panel's Xtream playlist (Films:
// Alpha, Bravo, Charlie, Delta, Echo; Shows: Show A with seasons 1 and 2): the rules that live in
// the view's keys and bindings.
TestCase {
    id: tc
    name: "VodScreen"
    when: windowShown
    visible: true
    width: 1200
    height: 720

    readonly property string password: "correct horse 8"

    Component {
        id: frameComponent
        MainFrame {
            width: tc.width
            height: tc.height
            focus: true
            host: TestServices.host
            shell: MainShell {
                settings: Settings
                session: TestServices.session
                host: TestServices.host
            }
        }
    }

    function initTestCase() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccountWithPlaylists(email, password, [{ name: "Panel", xtream: true }]));
        verify(TestServices.signIn(email, password));
    }
    function cleanupTestCase() {
        TestServices.signOut();
    }
    function init() {
        for (const key of ["kelora_movies_sort_mode", "kelora_movies_sidebar_state", "kelora_series_sidebar_state"])
            TestServices.setSetting(key, "");
    }

    function focusedName() {
        const f = tc.Window.activeFocusItem;
        return f ? f.objectName : "";
    }
    function tile(screen, i) {
        const list = findChild(screen, "vodTiles");
        list.forceLayout();
        return list.itemAtIndex(i);
    }
    function badgeOf(screen, i) {
        const badge = findChild(tile(screen, i), "tileBadge");
        return badge.parent.visible ? badge.text : "";
    }
    // The frame on `page` with its sidebar closed and the first page of tiles loaded.
    function makeScreen(page, count) {
        const frame = createTemporaryObject(frameComponent, tc);
        frame.forceActiveFocus();
        verify(TestServices.waitForCatalogue(frame.shell));
        tryVerify(() => frame.shell.restored);
        frame.shell.showPage(page === "series" ? Page.Series : Page.Movies);
        frame.shell.setSidebarState(0);
        let screen = null;
        tryVerify(() => (screen = findChild(frame, "page:" + page)) !== null);
        tryVerify(() => !screen.model.loading && findChild(screen, "vodTiles").count === count);
        return screen;
    }

    function test_arrowsWalkTheRowIntoTheSidebar() {
        const screen = makeScreen("movies", 5);
        const vm = screen.model;
        tile(screen, 0).forceActiveFocus();
        keyClick(Qt.Key_Right);
        keyClick(Qt.Key_Right);
        compare(focusedName(), "vodTile:3"); // Charlie
        compare(vm.focusedIndex, 2);
        verify(tile(screen, 2).ringed && !tile(screen, 0).ringed);
        compare(findChild(screen, "vodPosition").text, "3 / 5");
        keyClick(Qt.Key_Left);
        keyClick(Qt.Key_Left);
        compare(vm.focusedIndex, 0);
        verify(!vm.sidebarOpen);

        // Left from the first tile opens the screen's sidebar with focus on the selected category,
        // then the frame's sidebar.
        const pid = vm.selectedPlaylistId;
        keyClick(Qt.Key_Left);
        verify(vm.sidebarOpen);
        compare(screen.shell.sidebarState, 1);
        tryCompare(findChild(screen, "vodSidebar"), "width", 276);
        verify(!tile(screen, 0).ringed); // a movie tile is ringed only while the sidebar is closed
        tryVerify(() => focusedName() === "accordionCategory:" + pid + "/all");
        keyClick(Qt.Key_Left);
        compare(screen.shell.sidebarState, 2);

        // Choosing a category there closes the sidebars and hands focus back to the row of tiles.
        keyClick(Qt.Key_Down);
        compare(focusedName(), "accordionCategory:" + pid + "/1");
        keyClick(Qt.Key_Return);
        compare(vm.selectedCategoryId, "1");
        verify(!vm.sidebarOpen);
        compare(screen.shell.sidebarState, 0);
        tryVerify(() => focusedName() === "vodTile:1", 3000, "focus is on the first tile");
        keyClick(Qt.Key_Right);
        compare(focusedName(), "vodTile:2");
    }

    function test_sidebarFocusWaitsForLateCategories() {
        // The provider's categories are still loading when Left opens the sidebar: focus waits on
        // the provider's row and moves to the selected category once its row is there.
        const screen = makeScreen("movies", 5);
        const vm = screen.model;
        const pid = vm.selectedPlaylistId;
        const categories = vm.accordion.categoriesByPlaylist;
        vm.accordion.loadingPlaylistIds = [pid];
        vm.accordion.categoriesByPlaylist = ({});
        compare(vm.accordion.selectedRow, -1);
        tile(screen, 0).forceActiveFocus();
        keyClick(Qt.Key_Left);
        verify(vm.sidebarOpen);
        tryVerify(() => focusedName() === "accordionHeader:" + pid);

        vm.accordion.loadingPlaylistIds = [];
        vm.accordion.categoriesByPlaylist = categories;
        tryVerify(() => focusedName() === "accordionCategory:" + pid + "/all", 3000, "focus follows the late row");
    }

    function test_enterOpensDetailAndEscapeReturnsToTheTile() {
        const screen = makeScreen("movies", 5);
        const vm = screen.model;
        tile(screen, 0).forceActiveFocus();
        keyClick(Qt.Key_Right);
        keyClick(Qt.Key_Return);
        compare(vm.view, VodScreenModel.Detail);
        compare(vm.titleText, "Bravo");
        verify(findChild(screen, "vodDetail").visible && !findChild(screen, "vodGrid").visible);
        tryVerify(() => focusedName() === "vodPlay", 2000, "the first action takes focus");

        keyClick(Qt.Key_Escape);
        compare(vm.view, VodScreenModel.Grid);
        tryVerify(() => focusedName() === "vodTile:2", 2000, "focus is back on the tile");
        const shell = screen.shell;
        compare(shell.currentPage, "movies");
        keyClick(Qt.Key_Backspace);
        compare(shell.currentPage, "epg");
    }

    // The player is made only while it shows, and goes again when it closes; a movie without a
    // trailer offers none.
    function test_playerMadeOnlyWhileShown() {
        const screen = makeScreen("movies", 5);
        const vm = screen.model;
        verify(!screen.playerMade);
        tile(screen, 0).forceActiveFocus();
        keyClick(Qt.Key_Return);
        tryVerify(() => focusedName() === "vodPlay", 2000, "the first action takes focus");
        tryVerify(() => !vm.detailsLoading);
        verify(!findChild(screen, "vodTrailer").visible);
        verify(!screen.playerMade);
        keyClick(Qt.Key_Return);
        compare(vm.view, VodScreenModel.Player);
        verify(screen.playerMade);
        keyClick(Qt.Key_Escape);
        compare(vm.view, VodScreenModel.Detail);
        verify(!screen.playerMade);
    }

    function test_sortMenu() {
        const screen = makeScreen("movies", 5);
        const vm = screen.model;
        const menu = findChild(screen, "vodSortMenu");
        verify(!menu.visible);
        mouseClick(findChild(screen, "vodSortButton"));
        verify(menu.visible);
        compare(findChild(screen, "vodSort:title_asc").variant, "secondary"); // the current mode
        mouseClick(findChild(screen, "vodSort:title_desc"));
        verify(!menu.visible);
        compare(vm.sortMode, VodSort.TitleDesc);
        compare(TestServices.setting("kelora_movies_sort_mode"), "\"title_desc\"");
        tryCompare(tile(screen, 0), "title", "Echo");

        // Escape with the menu open closes only the menu.
        mouseClick(findChild(screen, "vodSortButton"));
        verify(menu.visible);
        keyClick(Qt.Key_Escape);
        verify(!menu.visible);
        compare(screen.shell.currentPage, "movies");

        // By keys: the menu starts on the current order, the arrows walk it, Enter chooses, and
        // focus is back on the button.
        const button = findChild(screen, "vodSortButton");
        button.forceActiveFocus();
        keyClick(Qt.Key_Return);
        verify(menu.visible);
        tryVerify(() => findChild(screen, "vodSort:title_desc").activeFocus);
        keyClick(Qt.Key_Up);
        verify(findChild(screen, "vodSort:title_asc").activeFocus);
        keyClick(Qt.Key_Up); // stays on the first
        verify(findChild(screen, "vodSort:title_asc").activeFocus);
        keyClick(Qt.Key_Return);
        verify(!menu.visible);
        compare(vm.sortMode, VodSort.TitleAsc);
        verify(button.activeFocus);
    }

    function test_downloadBadgesAndALeftDownload() {
        let screen = makeScreen("movies", 5);
        const shell = screen.shell;
        const pid = screen.model.selectedPlaylistId;
        verify(pid.length > 0);
        verify(TestServices.putDownloadRecord({
            id: "vod:" + pid + ":3", type: "vod", playlistId: pid, itemId: "3", title: "Charlie",
            state: "canceled", bytesDownloaded: 42, bytesTotal: 100, updatedAt: 1000
        }));
        // Left "downloading" by a run that ended mid-transfer.
        verify(TestServices.putDownloadRecord({
            id: "vod:" + pid + ":4", type: "vod", playlistId: pid, itemId: "4", title: "Delta",
            state: "downloading", bytesDownloaded: 30, bytesTotal: 100, updatedAt: 2000
        }));
        // Back on the page, which lists the downloads again.
        const before = screen;
        shell.showPage(Page.Guide);
        shell.showPage(Page.Movies);
        tryVerify(() => (screen = findChild(tc, "page:movies")) !== null && screen !== before);
        tryVerify(() => !screen.model.loading && findChild(screen, "vodTiles").count === 5);
        tryVerify(() => badgeOf(screen, 3) === "Incomplete 30%");
        compare(badgeOf(screen, 2), "Incomplete 42%");
        compare(badgeOf(screen, 0), "");

        mouseClick(tile(screen, 3));
        compare(screen.model.view, VodScreenModel.Detail);
        compare(findChild(screen, "vodDownload").text, "Resume download 30%");
        const cleanUp = findChild(screen, "vodCleanUp");
        verify(cleanUp.visible);
        mouseClick(cleanUp);
        tryVerify(() => !findChild(screen, "vodCleanUp").visible);
        tryCompare(findChild(screen, "vodDownload"), "text", "Download unavailable"); // loopback is refused
        screen.model.backToList();
        tryVerify(() => badgeOf(screen, 3) === "");
        compare(badgeOf(screen, 2), "Incomplete 42%");
    }

    function test_seriesSeasonSwitch() {
        const screen = makeScreen("series", 1);
        const vm = screen.model;
        mouseClick(tile(screen, 0));
        compare(vm.view, VodScreenModel.Detail);
        tryCompare(vm.seriesEpisodes, "loading", false);
        const seasons = findChild(screen, "vodSeasons");
        verify(seasons.visible);
        const first = findChild(screen, "vodSeason:0"), second = findChild(screen, "vodSeason:1");
        compare(first.text, "Season 1");
        compare(second.text, "Season 2");
        compare(first.variant, "default");
        compare(findChild(screen, "vodEpisodes").count, 1);
        compare(findChild(screen, "vodDetailSubtitle").text, "S1 E1 · First");

        mouseClick(second);
        compare(vm.seriesEpisodes.seasonIndex, 1);
        compare(second.variant, "default");
        compare(first.variant, "ghost");
        compare(findChild(screen, "vodEpisodes").count, 2);
        compare(findChild(screen, "vodDetailSubtitle").text, "S2 E1 · Second One");
        mouseClick(findChild(screen, "vodEpisode:1"));
        compare(vm.seriesEpisodes.episodeIndex, 1);
        compare(findChild(screen, "vodDetailSubtitle").text, "S2 E2 · Second Two");
    }
}
