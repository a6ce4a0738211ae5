import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Browse
import Kelora.Shell
import Kelora.Test

// The signed-in frame with the real main shell over two M3U playlists ("Big List": 40
// categories, "Small List": News and Kids), driven by keys and clicks.
TestCase {
    id: tc
    name: "MainFrame"
    when: windowShown
    visible: true
    width: 1200
    height: 720

    readonly property string password: "correct horse 8"
    readonly property string stateKey: "kelora_sidebar_state"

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
    Component {
        id: accordionComponent
        PlaylistAccordion {
            width: 300
            height: 400
            accordion: PlaylistAccordionModel {}
        }
    }

    function initTestCase() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccountWithPlaylists(email, password, [
            { name: "Small List", file: "small.m3u" },
            { name: "Big List", file: "big.m3u" },
        ]));
        verify(TestServices.signIn(email, password));
    }
    function cleanupTestCase() {
        TestServices.signOut();
    }
    function init() {
        TestServices.setSetting(stateKey, "");
    }

    // A frame as sign-in shows it, once the providers and their categories are loaded.
    function makeFrame() {
        const frame = createTemporaryObject(frameComponent, tc);
        frame.forceActiveFocus();
        verify(TestServices.waitForCatalogue(frame.shell));
        tryVerify(() => frame.shell.restored && frame.shell.selectedCategoryId !== "");
        return frame;
    }
    function item(root, name) {
        return findChild(root, name);
    }
    // An accordion row by object name. The list makes only the rows in view: a row out of view
    // is scrolled to.
    function row(root, name) {
        const list = item(root, "accordionList");
        if (!list)
            return null;
        list.forceLayout();
        for (const scroll of [false, true]) {
            for (let i = 0; i < list.count; ++i) {
                if (scroll)
                    list.positionViewAtIndex(i, ListView.Contain);
                const r = list.itemAtIndex(i);
                if (r && r.objectName === name)
                    return r;
            }
        }
        return null;
    }
    function playlistId(frame, name) {
        return frame.shell.liveAccordion.playlists.find(p => p.name === name).id;
    }
    function openSidebar(frame) {
        mouseClick(item(frame, "openMenu"));
        tryCompare(item(frame, "sidebar"), "width", 400);
    }
    function focused() {
        return tc.Window.activeFocusItem;
    }

    function test_restartRestoresTheSelection() {
        const first = makeFrame();
        compare(first.shell.selectedPlaylistName, "Big List");
        compare(item(first, "frameCaption").text, "Big List \u00b7 Group 01");
        const big = playlistId(first, "Big List"), small = playlistId(first, "Small List");
        openSidebar(first);
        // The last open provider cannot be closed: auto-expansion opens it again.
        mouseClick(row(first, "accordionHeader:" + big));
        compare(first.shell.expandedPlaylists, [big]);
        mouseClick(row(first, "accordionHeader:" + small));
        mouseClick(row(first, "accordionHeader:" + big));
        compare(first.shell.expandedPlaylists, [small]);
        const kids = "accordionCategory:" + small + "/Kids";
        tryVerify(() => row(first, kids));
        mouseClick(row(first, kids));
        // Choosing a category closes the sidebar.
        compare(first.shell.sidebarState, 0);
        compare(item(first, "frameCaption").text, "Small List \u00b7 Kids");
        openSidebar(first);
        mouseClick(item(first, "nav:movies"));
        compare(first.shell.currentPage, "movies");
        first.destroy();

        const frame = makeFrame();
        compare(frame.shell.currentPage, "movies");
        compare(frame.shell.selectedPlaylistId, small);
        compare(frame.shell.selectedCategoryId, "Kids");
        verify(item(frame, "page:movies"));
        compare(item(frame, "frameCaption").text, "Movies");
    }

    function test_restoreFallbacks_data() {
        return [
            { tag: "unknown page", stored: { currentPage: "guide" }, page: "epg" },
            { tag: "settings is a page of its own", stored: { currentPage: "settings" }, page: "settings" },
            { tag: "missing provider", stored: { currentPage: "search", selectedPlaylistId: "gone" },
              page: "search" },
            { tag: "not JSON", text: "{nope", page: "epg" },
        ];
    }
    function test_restoreFallbacks(data) {
        TestServices.setSetting(stateKey, data.text || JSON.stringify(data.stored));
        const frame = makeFrame();
        compare(frame.shell.currentPage, data.page);
        verify(item(frame, "page:" + data.page));
        compare(frame.shell.selectedPlaylistName, "Big List");
        compare(JSON.parse(TestServices.setting(stateKey)).currentPage, data.page);
    }

    function test_headerMenuAndEscape() {
        const frame = makeFrame();
        const menu = item(frame, "openMenu");
        compare(menu.Accessible.name, "Open menu");
        verify(!menu.highlighted);
        mouseClick(menu);
        compare(frame.shell.sidebarState, 2);
        verify(menu.highlighted);
        tryCompare(item(frame, "sidebar"), "width", 400);
        mouseClick(menu);
        compare(frame.shell.sidebarState, 0);
        tryCompare(item(frame, "sidebar"), "visible", false);

        frame.shell.setSidebarState(1);
        tryCompare(item(frame, "sidebar"), "width", 260);
        verify(item(frame, "navRail").visible);
        mouseClick(menu);
        compare(frame.shell.sidebarState, 0);

        // Escape closes the sidebar from anywhere; once it is closed Escape goes back a page, and
        // on the guide with nothing before it opens the sidebar.
        openSidebar(frame);
        mouseClick(item(frame, "nav:search"));
        compare(frame.shell.currentPage, "search");
        tryCompare(item(frame, "sidebar"), "width", 180);
        keyClick(Qt.Key_Escape);
        compare(frame.shell.sidebarState, 0);
        compare(frame.shell.currentPage, "search");
        keyClick(Qt.Key_Escape);
        compare(frame.shell.sidebarState, 0);
        compare(frame.shell.currentPage, "epg");
        keyClick(Qt.Key_Escape);
        compare(frame.shell.sidebarState, 2);
    }

    function test_accordionOnTheLivePage() {
        const frame = makeFrame();
        const big = playlistId(frame, "Big List"), small = playlistId(frame, "Small List");
        openSidebar(frame);
        // Counts, and the first provider opened by itself.
        compare(row(frame, "accordionHeader:" + big).count, 40);
        compare(row(frame, "accordionHeader:" + small).count, 2);
        compare(frame.shell.expandedPlaylists, [big]);

        // A selection far down is scrolled into view.
        const list = item(frame, "accordionList");
        frame.shell.repairLiveSelection(big, "Group 38");
        const selected = () => row(frame, "accordionCategory:" + big + "/Group 38");
        tryVerify(() => selected() && selected().y >= list.contentY
                  && selected().y + selected().height <= list.contentY + list.height);
        verify(selected().selected);
        tryCompare(frame.shell, "accordionScrollTop", list.contentY);

        // Selecting a collapsed provider opens it.
        frame.shell.repairLiveSelection(small, "News");
        compare(frame.shell.expandedPlaylists, [big, small]);

        // The offset last reported comes back when the accordion is shown again.
        list.contentY = 200;
        tryCompare(frame.shell, "accordionScrollTop", 200);
        mouseClick(item(frame, "nav:movies"));
        tryVerify(() => !item(frame, "liveAccordion").active); // the Movies page has its own
        mouseClick(item(frame, "nav:tv"));
        tryCompare(item(frame, "accordionList"), "contentY", 200);
    }

    function test_accordionRowsByKeyboard() {
        const frame = makeFrame();
        const small = playlistId(frame, "Small List");
        openSidebar(frame);
        row(frame, "accordionHeader:" + small).forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(frame.shell.expandedPlaylists.length, 2);
        keyClick(Qt.Key_Down);
        tryVerify(() => focused() && focused().objectName === "accordionCategory:" + small + "/Kids");
        tryVerify(() => TestServices.showsFocus(focused()));
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Return);
        compare(frame.shell.selectedCategoryId, "News");
        compare(frame.shell.sidebarState, 0);
        // The sidebar took the focused row with it: focus is on the menu button.
        tryVerify(() => focused() && focused().objectName === "openMenu");
    }

    function test_accordionAlone_data() {
        return [
            { tag: "no playlists", playlists: [], empty: true },
            { tag: "download past its size", playlists: [{ id: "p", name: "P" }], empty: false,
              badge: "Downloading 100%", downloaded: 150, total: 100 },
            { tag: "download without a size", playlists: [{ id: "p", name: "P" }], empty: false,
              badge: "Downloading", downloaded: 150 },
        ];
    }
    function test_accordionAlone(data) {
        const view = createTemporaryObject(accordionComponent, tc);
        const model = view.accordion;
        model.categoriesByPlaylist = { p: [{ category_id: "downloaded", category_name: "Downloaded" }] };
        model.downloadItemsByPlaylist = { p: [{ id: "d", title: "A Film", state: "downloading",
                                                bytesDownloaded: data.downloaded, bytesTotal: data.total }] };
        model.playlists = data.playlists;
        compare(item(view, "accordionEmpty").visible, data.empty);
        compare(item(view, "accordionEmpty").text, "No playlists");
        if (data.empty)
            return;
        const download = row(view, "accordionDownload:p/d");
        verify(download);
        compare(item(download, "downloadBadge").text, data.badge);
        compare(download.Accessible.name, "Cancel download A Film " + data.badge);
        let cancelled = "";
        model.downloadCancel.connect(id => cancelled = id);
        mouseClick(download);
        compare(cancelled, "d");
    }

    // Keyboard only: the menu, the entries, a full-window page and back, About and Logout.
    function test_keyboardOnly() {
        const frame = makeFrame();
        const expectFocus = name => {
            tryVerify(() => focused() && focused().objectName === name, 5000, "focus on " + name);
            tryVerify(() => TestServices.showsFocus(focused()), 5000, name + " shows focus");
        };
        keyClick(Qt.Key_Tab);
        expectFocus("openMenu");
        keyClick(Qt.Key_Return);
        compare(frame.shell.sidebarState, 2);
        tryCompare(item(frame, "sidebar"), "width", 400);
        keyClick(Qt.Key_Tab);
        expectFocus("nav:search");
        for (const next of ["nav:tv", "nav:movies", "nav:shows", "nav:downloads", "nav:playlists"])
            keyClick(Qt.Key_Tab), expectFocus(next);
        keyClick(Qt.Key_Return);
        tryVerify(() => item(frame, "playlistsPage"));
        expectFocus("openPlaylist"); // the list's keyboard highlight starts on the first provider
        keyClick(Qt.Key_Escape);
        compare(frame.shell.currentPage, "epg");
        verify(item(frame, "frame"));

        keyClick(Qt.Key_Tab);
        expectFocus("openMenu");
        keyClick(Qt.Key_Return); // the playlists entry closed the sidebar; this opens it again
        tryCompare(item(frame, "sidebar"), "width", 400);
        for (const next of ["nav:search", "nav:tv", "nav:movies", "nav:shows", "nav:downloads", "nav:playlists",
                            "nav:devices", "nav:settings", "nav:about"])
            keyClick(Qt.Key_Tab), expectFocus(next);
        keyClick(Qt.Key_Return);
        const about = item(frame, "about");
        tryVerify(() => about.dialog.opened);
        const box = about.dialog.contentItem;
        compare(findChild(box, "aboutApp").text, "Kelora IPTV Player");
        tryCompare(findChild(box, "aboutVersion"), "text", AppInfo.version + " (Linux)");
        compare(findChild(box, "aboutPlatform").text, "Linux");
        compare(findChild(box, "aboutBuild").text, "Native app");
        keyClick(Qt.Key_Escape);
        tryVerify(() => !about.dialog.visible);
        // Escape closed the dialog only; focus is back on the entry that opened it.
        compare(frame.shell.sidebarState, 2);
        expectFocus("nav:about");
        keyClick(Qt.Key_Tab);
        expectFocus("nav:logout");
        compare(focused().Accessible.name, "Logout");
        let loggedOut = false;
        frame.logout.connect(() => loggedOut = true);
        keyClick(Qt.Key_Return);
        verify(loggedOut);
    }
}
