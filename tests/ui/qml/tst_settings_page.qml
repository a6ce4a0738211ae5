import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Settings
import Kelora.Test

// The settings page driven by the keyboard alone: Tab reaches every control, the password stays
// masked until Show, and the playback choices act on the settings.
TestCase {
    id: tc
    name: "SettingsPage"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: pageComponent
        SettingsPage {
            width: tc.width
            height: tc.height
            session: TestServices.session
        }
    }

    function cleanup() {
        Settings.playbackEngine = "auto";
        Settings.hardwareDecoding = true;
        Settings.timeShiftMinutes = 30;
        Settings.timeShiftSizeMiB = 1024;
    }

    function focusedName() {
        const f = tc.Window.activeFocusItem;
        return f ? f.objectName : "";
    }

    function test_tabReachesEveryControl() {
        const page = createTemporaryObject(pageComponent, tc);
        tryCompare(page.viewModel, "storageBusy", false); // its buttons wait for the measurement
        page.forceActiveFocus();
        const seen = [];
        for (let i = 0; i < 64; ++i) {
            keyClick(Qt.Key_Tab);
            seen.push(focusedName());
        }
        for (const name of ["serverField", "saveServer", "signOut", "proxyUrl", "proxyUsername",
                            "proxyPassword", "showProxyPassword", "testProxy", "saveProxy",
                            "engine:auto", "engine:native", "engine:streamkit", "hardwareDecoding",
                            "timeShiftMinutes:30", "timeShiftSize:1024", "early:1", "late:1", "measureStorage"])
            verify(seen.includes(name), name + " is reachable with Tab: " + seen.join(" "));
    }

    function test_keysActOnTheSettings() {
        const page = createTemporaryObject(pageComponent, tc);
        const password = findChild(page, "proxyPassword");
        password.forceActiveFocus();
        keyClick("x");
        compare(password.echoMode, TextInput.Password);
        keyClick(Qt.Key_Tab);
        compare(focusedName(), "showProxyPassword");
        keyClick(Qt.Key_Return);
        compare(password.echoMode, TextInput.Normal);
        compare(page.viewModel.proxyPassword, "x");

        findChild(page, "engine:native").forceActiveFocus();
        keyClick(Qt.Key_Space);
        compare(Settings.playbackEngine, "native");
        findChild(page, "hardwareDecoding").forceActiveFocus();
        keyClick(Qt.Key_Space);
        compare(Settings.hardwareDecoding, false);
        keyClick(Qt.Key_Return);
        compare(Settings.hardwareDecoding, true);
    }

    // The time-shift card shows the stored limits chosen and stores a choice.
    function test_timeShiftLimits() {
        const page = createTemporaryObject(pageComponent, tc);
        compare(findChild(page, "timeShiftMinutes:30").variant, "default");
        compare(findChild(page, "timeShiftSize:1024").variant, "default");
        compare(findChild(page, "timeShiftSize:1024").text, "1 GiB");
        findChild(page, "timeShiftMinutes:15").forceActiveFocus();
        keyClick(Qt.Key_Space);
        compare(Settings.timeShiftMinutes, 15);
        compare(findChild(page, "timeShiftMinutes:30").variant, "outline");
        findChild(page, "timeShiftSize:512").forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(Settings.timeShiftSizeMiB, 512);
        compare(findChild(page, "timeShiftSize:512").variant, "default");
    }
}
