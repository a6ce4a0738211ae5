import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Providers
import Kelora.Test

// The devices page against the real account server: this installation (registered at sign-in)
// and one more device.
TestCase {
    id: tc
    name: "DevicesPage"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    readonly property string password: "correct horse 8"
    property int backs: 0

    Component {
        id: pageComponent
        DevicesPage {
            width: tc.width
            height: tc.height
            focus: true
            session: TestServices.session
            onBack: tc.backs++
        }
    }

    function init() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccount(email, password));
        verify(TestServices.signIn(email, password));
        verify(Fixtures.addDevice("tv-0001", "Living room TV"));
        backs = 0;
    }
    function cleanup() {
        TestServices.signOut();
    }
    function item(root, name) {
        return findChild(root, name);
    }
    function makePage() {
        const page = createTemporaryObject(pageComponent, tc);
        page.forceActiveFocus();
        tryCompare(page.model, "loading", false, 10000);
        return page;
    }
    function rowOf(page, index) {
        const list = item(page, "deviceRows");
        list.forceLayout();
        return list.itemAtIndex(index);
    }

    function test_list_marks_this_device_and_keys() {
        const page = makePage();
        compare(page.model.devices.count, 2);
        compare(item(page, "pageTitle").text, "Devices (2)");
        verify(item(rowOf(page, 0), "thisDevice").visible); // signed in first, so oldest
        verify(!item(rowOf(page, 1), "thisDevice").visible);
        verify(rowOf(page, 1).paired.endsWith(" · tv-0001"));

        tryVerify(() => item(rowOf(page, 0), "renameDevice").activeFocus);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        compare(page.model.highlight, 2); // stays on "← Back to EPG"
        verify(item(page, "backToEpg").activeFocus);
        keyClick(Qt.Key_Return);
        compare(backs, 1);
        keyClick(Qt.Key_Up);
        verify(item(rowOf(page, 1), "renameDevice").activeFocus);
        keyClick(Qt.Key_Return);
        compare(page.model.view, "edit");
        compare(page.model.highlight, 1);
    }

    function test_rename() {
        const page = makePage();
        mouseClick(item(rowOf(page, 1), "renameDevice"));
        const field = item(page, "deviceNameField");
        tryVerify(() => field.activeFocus);
        compare(field.selectedText, "Living room TV");
        compare(item(page, "editDeviceId").text, "tv-0001");

        // Spaces only: nothing to save.
        keyClick(Qt.Key_A, Qt.ControlModifier);
        for (let i = 0; i < 3; ++i)
            keyClick(Qt.Key_Space);
        compare(field.text, "   ");
        verify(!item(page, "saveDevice").enabled);
        keyClick(Qt.Key_Return);
        compare(page.model.view, "edit");

        // Too long: cut at 100 characters, then trimmed when saved.
        page.model.nameField = "x".repeat(150);
        compare(page.model.nameField.length, 100);
        page.model.nameField = "  Bedroom  ";
        keyClick(Qt.Key_Return);
        tryCompare(page.model, "view", "list", 10000);
        compare(Fixtures.devices()[1].device_name, "Bedroom");
        compare(rowOf(page, 1).deviceName, "Bedroom");
        compare(page.model.highlight, 0); // the list was not moved by the visit

        // Escape cancels.
        mouseClick(item(rowOf(page, 1), "renameDevice"));
        keyClick(Qt.Key_Escape);
        compare(page.model.view, "list");
        compare(Fixtures.devices()[1].device_name, "Bedroom");
        // And from the view's buttons, not only from the field.
        mouseClick(item(rowOf(page, 1), "renameDevice"));
        tryVerify(() => field.activeFocus);
        keyClick(Qt.Key_Tab);
        verify(!field.activeFocus);
        keyClick(Qt.Key_Escape);
        compare(page.model.view, "list");
    }

    function test_delete_with_confirmation() {
        const page = makePage();
        const row = rowOf(page, 1);
        mouseClick(item(row, "deleteDevice"));
        verify(item(row, "confirmDeleteDevice").visible);
        waitForRendering(page);
        verify(!item(row, "renameDevice").visible);
        mouseClick(item(row, "cancelDeleteDevice"));
        compare(page.model.deleteTarget, "");
        mouseClick(item(row, "deleteDevice"));
        waitForRendering(page);
        mouseClick(item(row, "confirmDeleteDevice"));
        tryCompare(page.model.devices, "count", 1, 10000);
        compare(page.model.deleteTarget, "");
        compare(page.model.pageError, "");
        compare(Fixtures.devices().length, 1);
    }
}
