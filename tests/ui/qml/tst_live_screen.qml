import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Browse
import Kelora.Live
import Kelora.Navigation
import Kelora.Shell
import Kelora.Test

// The live TV screen in the real frame over the "Small List" playlist (News: One, Two; Kids:
// Three): choosing channels, the channel menu with its gestures and keys, and the menu's
// placement.
TestCase {
    id: tc
    name: "LiveScreen"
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
    Component {
        id: boxComponent
        Item {
            property alias menu: menu
            ActionMenu {
                id: menu
                items: [{ id: "one", label: "One" }, { id: "two", label: "Two", disabled: true }]
            }
        }
    }

    function initTestCase() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccountWithPlaylists(email, password, [
            { name: "Small List", file: "small.m3u" },
        ]));
        verify(TestServices.signIn(email, password));
    }
    function cleanupTestCase() {
        TestServices.signOut();
    }
    function init() {
        TestServices.setSetting("kelora_sidebar_state", JSON.stringify({ selectedCategoryId: "News" }));
    }

    function makeScreen() {
        const frame = createTemporaryObject(frameComponent, tc);
        frame.forceActiveFocus();
        verify(TestServices.waitForCatalogue(frame.shell));
        tryVerify(() => frame.shell.restored && frame.shell.selectedCategoryId === "News");
        const screen = findChild(frame, "page:epg");
        verify(screen);
        tryCompare(screen.model, "channelCount", 2);
        return screen;
    }
    function rowItem(screen, i) {
        const list = findChild(screen, "guideRows");
        list.forceLayout();
        return list.itemAtIndex(i);
    }

    function test_chooseThenFullScreen() {
        const screen = makeScreen();
        const shell = screen.shell;
        const one = rowItem(screen, 0), two = rowItem(screen, 1);
        compare(one.name, "One");
        mouseClick(one, 600, 16);
        compare(screen.model.previewMode, LiveScreenModel.Bar);
        compare(screen.model.previewChannel.id, one.rowId.substring(7));
        verify(one.playing);
        verify(findChild(screen, "previewPlayer"));
        // Another channel switches the strip; the same one again goes full screen.
        mouseClick(two, 600, 16);
        compare(screen.model.previewMode, LiveScreenModel.Bar);
        compare(screen.model.previewChannel.name, "Two");
        verify(!one.playing && two.playing);
        mouseClick(two, 600, 16);
        compare(screen.model.previewMode, LiveScreenModel.FullScreen);
        tryVerify(() => findChild(tc, "broadcastOverlay"));
        keyClick(Qt.Key_Backspace);
        compare(screen.model.previewMode, LiveScreenModel.Bar);
        compare(screen.model.previewChannel.name, "Two");
        // Full screen recorded the channel in the history.
        compare(screen.model.history.length, 1);
        compare(screen.model.history[0].name, "Two");
    }

    function test_holdOpensTheMenuAndShortPressChooses() {
        const screen = makeScreen();
        const menu = screen.menu;
        const name = findChild(rowItem(screen, 1), "channelName");
        mousePress(name, 10, 10);
        tryVerify(() => menu.open, 3000);
        mouseRelease(name, 10, 10);
        compare(screen.model.previewMode, LiveScreenModel.NoPreview);
        compare(screen.model.focusedIndex, 1);
        compare(menu.title, "Two menu");
        keyClick(Qt.Key_Escape);
        verify(!menu.open);
        tryVerify(() => rowItem(screen, 1).activeFocus);

        mousePress(name, 10, 10);
        wait(500);
        mouseRelease(name, 10, 10);
        verify(!menu.open);
        compare(screen.model.previewMode, LiveScreenModel.Bar);
        compare(screen.model.previewChannel.name, "Two");
    }

    function test_menuActionsAndEscapeFirst() {
        const screen = makeScreen();
        const menu = screen.menu;
        screen.shell.setSidebarState(2);
        // The number button and a secondary click on the name open it without choosing.
        mouseClick(findChild(rowItem(screen, 0), "channelNumber"));
        verify(menu.open);
        compare(screen.model.previewMode, LiveScreenModel.NoPreview);
        compare(findChild(menu, "actionMenuItem:favorite").text, "Add favorite");
        // Escape closes the menu only: the sidebar stays open.
        keyClick(Qt.Key_Escape);
        verify(!menu.open);
        compare(screen.shell.sidebarState, 2);
        screen.shell.setSidebarState(0);

        mouseClick(findChild(rowItem(screen, 1), "channelName"), 10, 10, Qt.RightButton);
        verify(menu.open);
        compare(screen.model.focusedIndex, 1);
        // A secondary click on the backdrop does nothing, a click closes.
        mouseClick(findChild(menu, "actionMenuBackdrop"), 5, 5, Qt.RightButton);
        verify(menu.open);
        mouseClick(findChild(menu, "actionMenuItem:fullscreen"));
        verify(!menu.open);
        compare(screen.model.previewMode, LiveScreenModel.FullScreen);
        compare(screen.model.previewChannel.name, "Two");
        screen.model.previewMode = LiveScreenModel.Bar;

        // The favourite from the menu: "Favorites" comes first once the toggle completes.
        mouseClick(findChild(rowItem(screen, 0), "channelNumber"));
        mouseClick(findChild(menu, "actionMenuItem:favorite"));
        tryVerify(() => !menu.open, 10000);
        tryCompare(findChild(screen, "panelFavorite"), "text", "Remove favorite", 10000);
        // Removing the last favourite while Favorites is selected repairs the selection.
        const pid = screen.shell.selectedPlaylistId;
        screen.shell.selectCategory(pid, "__favorites__");
        tryCompare(screen.model, "channelCount", 1);
        mouseClick(findChild(screen, "panelFavorite"));
        tryVerify(() => screen.shell.selectedCategoryId !== "__favorites__", 10000);
        verify(["News", "Kids"].includes(screen.shell.selectedCategoryId));
    }

    function test_openRequestFromAnotherPage() {
        const screen = makeScreen();
        const shell = screen.shell, pid = shell.selectedPlaylistId;
        shell.selectCategory(pid, "Kids");
        tryCompare(screen.model, "channelCount", 1);
        const three = rowItem(screen, 0).rowId.substring(7);
        shell.selectCategory(pid, "News");
        shell.showPage(Page.Search);
        shell.openItem({ kind: "channel", playlistId: pid, streamId: three });
        compare(shell.currentPage, "epg");
        tryCompare(shell, "selectedCategoryId", "Kids");
        const live = findChild(tc, "page:epg").model;
        compare(live.previewMode, LiveScreenModel.Bar);
        compare(live.previewChannel.name, "Three");
        compare(live.focusedIndex, 0);
        compare(Object.keys(shell.pendingOpen).length, 0);
    }

    // Days move by key (Ctrl with the Page keys and Home: alone they walk the rows) and by button;
    // neither takes the keyboard's place in the rows. A provider without catch-up cannot go back
    // before today.
    function test_dayKeysAndButtonsKeepFocus() {
        const screen = makeScreen();
        const model = screen.model;
        const one = rowItem(screen, 0);
        one.forceActiveFocus();
        const previous = findChild(screen, "previousDay"), next = findChild(screen, "nextDay");
        const now = findChild(screen, "guideNow");
        verify(!previous.enabled);
        verify(!now.visible);

        keyClick(Qt.Key_PageDown, Qt.ControlModifier);
        compare(model.dayOffset, 1);
        verify(one.activeFocus);
        verify(now.visible);
        mouseClick(next);
        compare(model.dayOffset, 2);
        verify(one.activeFocus);
        keyClick(Qt.Key_PageUp, Qt.ControlModifier);
        compare(model.dayOffset, 1);
        mouseClick(now);
        compare(model.dayOffset, 0);
        verify(one.activeFocus);
        keyClick(Qt.Key_PageUp, Qt.ControlModifier);
        compare(model.dayOffset, 0);
        keyClick(Qt.Key_PageDown, Qt.ControlModifier);
        keyClick(Qt.Key_Home, Qt.ControlModifier);
        compare(model.dayOffset, 0);
        verify(one.activeFocus);
    }

    function test_menuPlacement_data() {
        return [
            { tag: "lower right corner", w: 1000, h: 700, at: Qt.point(990, 690), x: 780, y: 530 },
            { tag: "room to spare", w: 1000, h: 700, at: Qt.point(100, 50), x: 100, y: 50 },
            { tag: "tiny window", w: 200, h: 150, at: Qt.point(150, 120), x: 12, y: 12 },
        ];
    }
    function test_menuPlacement(data) {
        const box = createTemporaryObject(boxComponent, tc, { width: data.w, height: data.h });
        box.menu.popup(data.at, "");
        compare(box.menu.box.x, data.x);
        compare(box.menu.box.y, data.y);
        compare(box.menu.box.width, 208);
        // Disabled items ignore clicks.
        const spy = signalSpyComponent.createObject(tc, { target: box.menu, signalName: "activated" });
        mouseClick(findChild(box.menu, "actionMenuItem:two"));
        compare(spy.count, 0);
        mouseClick(findChild(box.menu, "actionMenuItem:one"));
        compare(spy.count, 1);
        compare(spy.signalArguments[0][0], "one");
        box.menu.popup(null, "");
        compare(box.menu.box.x, Math.round((data.w - 208) / 2));
        spy.destroy();
    }
    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
