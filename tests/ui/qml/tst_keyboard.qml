import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Live
import Kelora.Navigation
import Kelora.Shell
import Kelora.Test

// The signed-in window and the sign-in screens driven by keys alone, as from a sofa with a
// keyboard or a remote: the guide of the "Guide" playlist (80 channels with a programme every
// hour), full screen, the channel menu, Back on each page, and the sign-in form. After every key
// of a walk the focused element must show the focus look and lie in sight inside the window.
TestCase {
    id: tc
    name: "Keyboard"
    when: windowShown
    visible: true
    width: 1200
    height: 720

    readonly property string password: "correct horse 8"
    property string email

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
        id: rootComponent
        AppRoot {
            width: tc.width
            height: tc.height
            focus: true
            host: TestServices.host
        }
    }

    function initTestCase() {
        email = TestServices.newEmail();
        verify(TestServices.createAccountWithPlaylists(email, password, [
            { name: "Guide", file: "guide.m3u", epg: "guide.xml" },
        ]));
    }
    function cleanupTestCase() {
        TestServices.signOut();
    }
    function init() {
        TestServices.setSetting("kelora_sidebar_state", JSON.stringify({ selectedCategoryId: "All" }));
        if (!TestServices.session.signedIn)
            verify(TestServices.signIn(email, password));
    }

    function focused() {
        return tc.Window.activeFocusItem;
    }
    // What is wrong with the keyboard focus, or "": nothing has it, it shows no focus look, or it
    // lies outside the window or outside a clipping view around it (a row scrolled away).
    function focusProblem() {
        const f = focused();
        if (!f)
            return "nothing has focus";
        const name = f.objectName.length > 0 ? f.objectName : String(f);
        if (!TestServices.showsFocus(f))
            return name + " shows no focus look";
        const slack = 8; // the focus look enlarges an element by a few pixels
        const r = f.mapToItem(null, 0, 0, f.width, f.height);
        const inside = (a, b) => a.x >= b.x - slack && a.y >= b.y - slack
                                 && a.x + a.width <= b.x + b.width + slack && a.y + a.height <= b.y + b.height + slack;
        if (!inside(r, Qt.rect(0, 0, tc.width, tc.height)))
            return name + " lies outside the window at " + r;
        for (let p = f.parent; p; p = p.parent) {
            if (p.clip && !inside(r, p.mapToItem(null, 0, 0, p.width, p.height)))
                return name + " is out of sight in " + (p.objectName || String(p));
        }
        return "";
    }
    function expectFocusLook() {
        tryVerify(() => focusProblem() === "", 3000, focusProblem());
    }
    // One key of a walk, then the focus check.
    function press(key, times) {
        for (let i = 0; i < (times || 1); ++i) {
            keyClick(key);
            expectFocusLook();
        }
    }
    function typeText(text) {
        for (const c of text)
            keyClick(c);
    }

    function makeFrame() {
        const frame = createTemporaryObject(frameComponent, tc);
        frame.forceActiveFocus();
        verify(TestServices.waitForCatalogue(frame.shell));
        tryVerify(() => frame.shell.restored && frame.shell.selectedCategoryId === "All");
        const screen = findChild(frame, "page:epg");
        verify(screen);
        tryCompare(screen.model, "channelCount", 80);
        tryVerify(() => screen.model.guideReady);
        return screen;
    }
    function focusedRowName() {
        return focused() ? focused().objectName : "";
    }
    function expectRow(screen, index) {
        compare(screen.model.focusedIndex, index);
        compare(focusedRowName(), "channelRow:stream_" + screen.model.keyAt(index));
        compare(screen.model.focusedName, "Channel " + String(index + 1).padStart(2, "0"));
    }

    // Up and Down walk the rows with the focus look on the row in sight, the panel follows, Page
    // keys move by a screenful, Home and End to the ends; Left and Right walk the programmes and
    // Enter plays the channel, the second Enter full screen.
    function test_guideWalk() {
        const screen = makeScreen();
        const vm = screen.model;
        press(Qt.Key_Down); // the first key puts the focus on the first row
        expectRow(screen, 0);
        press(Qt.Key_Down, 60);
        expectRow(screen, 60);
        compare(vm.panelTitle, "Show 2"); // the current programme of the focused channel
        press(Qt.Key_Up, 60);
        expectRow(screen, 0);
        press(Qt.Key_Up); // stays on the first
        expectRow(screen, 0);

        const page = screen.grid.pageRows();
        verify(page > 3);
        press(Qt.Key_PageDown);
        expectRow(screen, page);
        press(Qt.Key_End);
        expectRow(screen, 79);
        press(Qt.Key_Down);
        expectRow(screen, 79);
        press(Qt.Key_PageUp);
        expectRow(screen, 79 - page);
        press(Qt.Key_Home);
        expectRow(screen, 0);

        // Programmes: the first in view, then the next ones; the timeline scrolls to show them.
        press(Qt.Key_Right);
        verify(screen.grid.cursorX >= 0);
        const first = screen.grid.cursorX;
        press(Qt.Key_Right, 6);
        verify(screen.grid.cursorX > first);
        verify(screen.grid.timelineX > 0);
        press(Qt.Key_Left, 6);
        compare(screen.grid.cursorX, first);

        press(Qt.Key_Return);
        compare(vm.previewMode, LiveScreenModel.Bar);
        compare(vm.previewChannel.name, "Channel 01");
        press(Qt.Key_Down);
        // The strip follows the focus once it rests.
        tryCompare(vm.previewChannel, "name", "Channel 02");
        expectRow(screen, 1);
        keyClick(Qt.Key_Return);
        compare(vm.previewMode, LiveScreenModel.FullScreen);
        keyClick(Qt.Key_Escape);
        compare(vm.previewMode, LiveScreenModel.Bar);
    }

    function makeScreen() {
        return makeFrame();
    }

    // Full screen: channel up and down within the category, a typed number shown and taken, "0"
    // for the channel before, M for mute; Escape back to the guide.
    function test_fullScreenKeys() {
        const screen = makeScreen();
        const vm = screen.model;
        press(Qt.Key_Down);
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Return);
        compare(vm.previewMode, LiveScreenModel.FullScreen);
        tryVerify(() => findChild(tc, "broadcastOverlay"));
        compare(vm.previewChannel.name, "Channel 01");

        keyClick(Qt.Key_Up);
        compare(vm.previewChannel.name, "Channel 02");
        keyClick(Qt.Key_PageUp);
        compare(vm.previewChannel.name, "Channel 03");
        keyClick(Qt.Key_Down);
        compare(vm.previewChannel.name, "Channel 02");
        TestServices.remoteKey(screen, Qt.Key_ChannelDown);
        TestServices.remoteKey(screen, Qt.Key_ChannelDown); // wraps to the last channel of the category
        compare(vm.previewChannel.name, "Channel 80");
        compare(vm.previewMode, LiveScreenModel.FullScreen);

        const osd = findChild(screen, "playerOsd");
        keyClick("1");
        keyClick("2");
        compare(vm.typedNumber, "12");
        verify(osd.visible);
        compare(findChild(osd, "typedNumber").text, "12");
        keyClick(Qt.Key_Return);
        compare(vm.previewChannel.name, "Channel 12");
        compare(vm.typedNumber, "");
        compare(vm.previewMode, LiveScreenModel.FullScreen);
        // Typing pauses: the number is taken by itself.
        keyClick("7");
        tryCompare(vm.previewChannel, "name", "Channel 07");
        // "0" alone: the channel before.
        keyClick("0");
        tryCompare(vm.previewChannel, "name", "Channel 12");
        compare(vm.focusedIndex, 11);

        verify(!vm.muted);
        keyClick(Qt.Key_M);
        verify(vm.muted);
        keyClick(Qt.Key_Minus);
        compare(vm.volume, 95);
        keyClick(Qt.Key_Plus);
        verify(!vm.muted);
        compare(vm.volume, 100);

        // The player's own keys: Space and K pause and go on; the arrows across and End stay
        // with the player (time-shift) and neither zap nor reach the guide.
        const engine = findChild(tc, "overlayPlayer").model.engine;
        keyClick(Qt.Key_Space);
        tryVerify(() => engine.paused);
        keyClick(Qt.Key_K);
        tryVerify(() => !engine.paused);
        for (const key of [Qt.Key_Left, Qt.Key_Right, Qt.Key_End])
            keyClick(key);
        compare(vm.previewChannel.name, "Channel 12");
        compare(vm.previewMode, LiveScreenModel.FullScreen);

        keyClick(Qt.Key_Escape);
        compare(vm.previewMode, LiveScreenModel.Bar);
        compare(vm.previewChannel.name, "Channel 12");
        // Back in the guide the keyboard is on the row of the channel that played.
        press(Qt.Key_Down);
        expectRow(screen, 12);
    }

    // The channel menu opens with the menu key on the first entry; the arrows walk the entries
    // and stop at the ends, Enter chooses, Escape closes it alone and focus is back on the row.
    function test_channelMenuByKeys() {
        const screen = makeScreen();
        const menu = screen.menu;
        press(Qt.Key_Down, 3);
        expectRow(screen, 2);
        keyClick(Qt.Key_Menu);
        verify(menu.open);
        compare(menu.title, "Channel 03 menu");
        expectFocusLook();
        compare(focused().objectName, "actionMenuItem:favorite");
        press(Qt.Key_Down);
        compare(focused().objectName, "actionMenuItem:fullscreen");
        press(Qt.Key_Down);
        compare(focused().objectName, "actionMenuItem:remind"); // the guide has programmes to come
        press(Qt.Key_Down);
        compare(focused().objectName, "actionMenuItem:record");
        press(Qt.Key_Down);
        compare(focused().objectName, "actionMenuItem:cancel");
        press(Qt.Key_Down);
        compare(focused().objectName, "actionMenuItem:cancel");
        press(Qt.Key_Up);
        compare(focused().objectName, "actionMenuItem:record");
        keyClick(Qt.Key_Escape);
        verify(!menu.open);
        compare(screen.shell.sidebarState, 0); // Escape closed the menu only
        expectFocusLook();
        expectRow(screen, 2);

        keyClick(Qt.Key_Menu);
        press(Qt.Key_Down);
        keyClick(Qt.Key_Return); // "Full-screen"
        verify(!menu.open);
        compare(screen.model.previewMode, LiveScreenModel.FullScreen);
        compare(screen.model.previewChannel.name, "Channel 03");
        keyClick(Qt.Key_Escape);
        compare(screen.model.previewMode, LiveScreenModel.Bar);
    }

    // Back: on the guide with nothing open it opens the sidebar and then closes it; from another
    // page it returns to the page before; Backspace and a remote's Back do the same.
    function test_backOnEveryPage_data() {
        return [
            { tag: "Escape", key: Qt.Key_Escape },
            { tag: "Backspace", key: Qt.Key_Backspace },
            { tag: "remote Back", key: Qt.Key_Back },
        ];
    }
    function test_backOnEveryPage(data) {
        const screen = makeScreen();
        const shell = screen.shell;
        press(Qt.Key_Down);
        keyClick(data.key);
        compare(shell.sidebarState, 2);
        keyClick(data.key);
        compare(shell.sidebarState, 0);

        // Backspace edits text where a text field has focus (the search and settings pages).
        const pages = data.key === Qt.Key_Backspace ? [Page.Devices, Page.Playlists]
                                                    : [Page.Devices, Page.Playlists, Page.Search, Page.Settings];
        for (const page of pages) {
            shell.showPage(page);
            tryVerify(() => shell.currentPage !== "epg");
            keyClick(data.key);
            tryCompare(shell, "currentPage", "epg", 3000, "Back from " + page);
        }
        // Two pages deep: back one at a time.
        shell.showPage(Page.Playlists);
        shell.showPage(Page.Devices);
        tryVerify(() => findChild(tc, "devicesPage"));
        keyClick(data.key);
        tryCompare(shell, "currentPage", "playlists");
        keyClick(data.key);
        tryCompare(shell, "currentPage", "epg");
    }

    // Sign-in with keys alone: the e-mail has focus, Tab goes to the password, then the submit
    // button, then the links; Enter signs in from the password. Escape leaves for the landing
    // page, and from the reset view back to sign-in.
    function test_signInByKeys() {
        TestServices.signOut();
        const root = createTemporaryObject(rootComponent, tc, { session: TestServices.session });
        root.forceActiveFocus();
        tryCompare(root.model, "screen", AppRootModel.Landing);
        root.model.showSignIn();
        tryCompare(root.model, "screen", AppRootModel.SignIn);
        expectFocusLook();
        compare(focused().objectName, "authEmail");
        for (const next of ["authPassword", "authSubmit", "authForgot", "authSwitch", "authEmail"]) {
            press(Qt.Key_Tab);
            compare(focused().objectName, next);
        }
        press(Qt.Key_Backtab);
        compare(focused().objectName, "authSwitch");
        press(Qt.Key_Backtab);
        compare(focused().objectName, "authForgot");
        keyClick(Qt.Key_Return); // the reset view; Escape returns to sign-in
        compare(root.screen.viewModel.view, "forgot");
        keyClick(Qt.Key_Escape);
        compare(root.screen.viewModel.view, "login");
        compare(root.model.screen, AppRootModel.SignIn);
        keyClick(Qt.Key_Escape);
        compare(root.model.screen, AppRootModel.Landing);

        root.model.showSignIn();
        tryCompare(root.model, "screen", AppRootModel.SignIn);
        tryCompare(focused(), "objectName", "authEmail");
        typeText(tc.email);
        press(Qt.Key_Tab);
        compare(focused().objectName, "authPassword");
        typeText(tc.password);
        keyClick(Qt.Key_Return);
        tryCompare(root.model, "screen", AppRootModel.MainShell, 20000);
    }
}
