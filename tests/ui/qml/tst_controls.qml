import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Test

// The control kit: focus look, buttons, focus cycling, keyboard highlight, window key listeners
// and focus returning after a dialog.
TestCase {
    id: tc
    name: "Controls"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: row
        Column {
            id: col
            property alias first: first
            property alias disabled: disabled
            property alias field: field
            property alias last: last
            property int firstClicks: 0
            property int disabledClicks: 0
            property int lastClicks: 0
            x: 40
            y: 40
            spacing: 12
            Button { id: first; objectName: "first"; text: "First"; onClicked: col.firstClicks++ }
            Button { id: disabled; objectName: "disabled"; text: "Disabled"; enabled: false; onClicked: col.disabledClicks++ }
            TextField { id: field; objectName: "field"; label: "Search"; text: "abc" }
            Button { id: last; objectName: "last"; text: "Last"; variant: "ghost"; size: "sm"; onClicked: col.lastClicks++ }
        }
    }

    function test_focusLook() {
        const c = createTemporaryObject(row, tc);
        let marker = null;
        for (let i = 0; i < c.first.children.length; ++i)
            if (c.first.children[i].amount !== undefined)
                marker = c.first.children[i];
        verify(marker);
        compare(c.first.scale, 1);
        c.first.forceActiveFocus();
        tryVerify(() => TestServices.showsFocus(c.first));
        compare(c.first.scale, Theme.focusScale);
        c.last.forceActiveFocus();
        tryCompare(c.first, "scale", 1);
        tryCompare(marker, "amount", 0);
        tryVerify(() => TestServices.showsFocus(c.last));

        // A wide control grows by a few pixels only, so it does not cover its neighbours.
        c.field.width = 600;
        c.field.forceActiveFocus();
        tryCompare(marker, "amount", 0);
        tryVerify(() => c.field.scale > 1);
        tryVerify(() => c.field.width * (c.field.scale - 1) <= 2 * Theme.focusGrowMax + 0.01);
    }

    Component {
        id: nameField
        TextField { label: "Name"; text: "Linux - 5da8cb74"; selectOnFocus: true }
    }
    function test_fieldSelectsItsTextOnFocus() {
        const f = createTemporaryObject(nameField, tc);
        compare(f.selectedText, "");
        f.forceActiveFocus();
        compare(f.selectedText, "Linux - 5da8cb74");
    }

    function test_buttonActivation_data() {
        return [
            { tag: "Enter", key: Qt.Key_Return },
            { tag: "Space", key: Qt.Key_Space },
        ];
    }
    function test_buttonActivation(data) {
        const c = createTemporaryObject(row, tc);
        c.first.forceActiveFocus();
        keyClick(data.key);
        compare(c.firstClicks, 1);
        // A disabled button never takes focus and ignores the pointer.
        c.disabled.forceActiveFocus();
        verify(!c.disabled.activeFocus);
        keyClick(data.key);
        mouseClick(c.disabled);
        compare(c.disabledClicks, 0);
        compare(c.disabled.opacity, 0.5);
    }

    function test_tabSkipsDisabled() {
        const c = createTemporaryObject(row, tc);
        c.first.forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(c.field.activeFocus);
        keyClick(Qt.Key_Tab);
        verify(c.last.activeFocus);
    }

    // Arrow keys walk the marked controls of the container, the text field included, and stop
    // at both ends.
    Component {
        id: cycling
        Item {
            id: scope
            property alias controls: controls
            anchors.fill: parent
            KeyListener {
                within: scope
                onPressed: event => {
                    if (event.name === "ArrowDown" || event.name === "ArrowRight")
                        event.accepted = FocusNavigator.cycle(scope, true);
                    else if (event.name === "ArrowUp" || event.name === "ArrowLeft")
                        event.accepted = FocusNavigator.cycle(scope, false);
                }
            }
            Loader {
                id: controls
                sourceComponent: row
            }
        }
    }

    function test_focusCycling_data() {
        return [
            { tag: "none focused gives the first", start: "", keys: [Qt.Key_Down], end: "first" },
            { tag: "skips disabled", start: "first", keys: [Qt.Key_Down], end: "field" },
            { tag: "right in the field leaves it", start: "field", keys: [Qt.Key_Right], end: "last" },
            { tag: "left in the field leaves it", start: "field", keys: [Qt.Key_Left], end: "first" },
            { tag: "stops at the last", start: "last", keys: [Qt.Key_Down, Qt.Key_Right], end: "last" },
            { tag: "stops at the first", start: "first", keys: [Qt.Key_Up, Qt.Key_Left], end: "first" },
        ];
    }
    function test_focusCycling(data) {
        const s = createTemporaryObject(cycling, tc);
        const c = s.controls.item;
        if (data.start)
            c[data.start].forceActiveFocus();
        else
            s.forceActiveFocus();
        for (const key of data.keys)
            keyClick(key);
        verify(c[data.end].activeFocus, "focus on " + data.end);
        compare(c.field.text, "abc");
        compare(c.field.cursorPosition, 3);
    }

    Component {
        id: highlightList
        Column {
            id: list
            property alias highlight: highlight
            property var buttons: [a, b, c]
            property var clicks: [0, 0, 0]
            KeyListener {
                onPressed: event => event.accepted = highlight.handleKey(event.key)
            }
            KeyboardHighlight {
                id: highlight
                items: [a, b, c]
            }
            Button { id: a; text: "A"; onClicked: list.clicks[0]++ }
            Button { id: b; text: "B"; enabled: false; onClicked: list.clicks[1]++ }
            Button { id: c; text: "C"; onClicked: list.clicks[2]++ }
        }
    }

    function test_keyboardHighlight_data() {
        return [
            { tag: "up at the first stays", keys: [Qt.Key_Up], index: 0, clicks: [0, 0, 0] },
            { tag: "down at the last stays", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Down], index: 2, clicks: [0, 0, 0] },
            { tag: "enter acts", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Return], index: 2, clicks: [0, 0, 1] },
            { tag: "enter on disabled does nothing", keys: [Qt.Key_Down, Qt.Key_Return], index: 1, clicks: [0, 0, 0] },
        ];
    }
    function test_keyboardHighlight(data) {
        const l = createTemporaryObject(highlightList, tc);
        const items = l.buttons;
        for (const key of data.keys)
            keyClick(key);
        compare(l.highlight.index, data.index);
        compare(l.clicks, data.clicks);
        if (data.index !== 1)
            verify(items[data.index].activeFocus);
        compare(l.highlight.current, items[data.index]);
    }

    Component {
        id: listeners
        Item {
            id: box
            property alias button: button
            property alias field: field
            property var seen: []
            property int clicks: 0
            property bool aheadTakesEscape: true
            anchors.fill: parent
            KeyListener {
                ahead: true
                onPressed: event => {
                    box.seen.push("ahead:" + event.name);
                    event.accepted = box.aheadTakesEscape && event.name === "Escape";
                }
            }
            KeyListener {
                onPressed: event => {
                    box.seen.push("first:" + event.name);
                    event.accepted = event.name === "Enter";
                }
            }
            KeyListener {
                ignoreTextFields: true
                onPressed: event => box.seen.push("second:" + event.name)
            }
            KeyListener {
                fallback: true
                ignoreTextFields: true
                onPressed: event => box.seen.push("fallback:" + event.name)
            }
            Column {
                Button { id: button; text: "B"; onClicked: box.clicks++ }
                TextField { id: field; label: "F" }
            }
        }
    }

    function test_keyListeners_data() {
        return [
            { tag: "ahead stops the others", target: "button", key: Qt.Key_Escape,
              seen: ["ahead:Escape"], clicks: 0 },
            { tag: "a handled key still reaches the other listeners but not the control",
              target: "button", key: Qt.Key_Return,
              seen: ["ahead:Enter", "first:Enter", "second:Enter"], clicks: 0 },
            { tag: "unhandled keys reach the control", target: "button", key: Qt.Key_Space,
              seen: ["ahead: ", "first: ", "second: "], clicks: 1 },
            { tag: "text fields are left out where asked", target: "field", key: Qt.Key_Down,
              seen: ["ahead:ArrowDown", "first:ArrowDown"], clicks: 0 },
            { tag: "the fallback hears what nothing took, after the control",
              target: "button", key: Qt.Key_Escape, aheadPasses: true,
              seen: ["ahead:Escape", "first:Escape", "second:Escape", "fallback:Escape"], clicks: 0 },
        ];
    }
    function test_keyListeners(data) {
        const b = createTemporaryObject(listeners, tc, { aheadTakesEscape: !data.aheadPasses });
        b[data.target].forceActiveFocus();
        keyClick(data.key);
        compare(b.seen, data.seen);
        compare(b.clicks, data.clicks);
    }

    Component {
        id: dialogHolder
        Item {
            id: h
            property alias opener: opener
            property alias other: other
            property alias dialog: dialog
            anchors.fill: parent
            Column {
                Button { id: opener; FocusKey.key: "opener"; text: "Open"; onClicked: dialog.open() }
                Button { id: other; FocusKey.key: "other"; text: "Other" }
            }
            DialogContent {
                id: dialog
                title: "Test"
                DialogHeader {
                    DialogTitle { text: "Test" }
                    DialogDescription { text: "Something to read." }
                }
                Button { objectName: "inside"; text: "Inside" }
            }
        }
    }

    function test_dialogClosesAndFocusReturns_data() {
        return [{ tag: "Escape", how: "escape" }, { tag: "backdrop", how: "backdrop" },
                { tag: "close button", how: "close" }];
    }
    function test_dialogClosesAndFocusReturns(data) {
        const h = createTemporaryObject(dialogHolder, tc);
        mouseClick(h.opener);
        tryVerify(() => h.dialog.opened);
        // A click inside the box stays inside.
        mouseClick(h.dialog.contentItem, 10, 10);
        verify(h.dialog.opened);
        if (data.how === "escape")
            keyClick(Qt.Key_Escape);
        else if (data.how === "backdrop")
            mouseClick(tc, 5, tc.height - 5);
        else
            mouseClick(findChild(h.dialog.contentItem, "dialogClose"));
        tryVerify(() => !h.dialog.visible);
        tryVerify(() => h.opener.activeFocus);
        tryVerify(() => TestServices.showsFocus(h.opener));
    }

    function test_dialogKeepsFocusWhenOpenerIsGone() {
        const h = createTemporaryObject(dialogHolder, tc);
        mouseClick(h.opener);
        tryVerify(() => h.dialog.opened);
        h.opener.visible = false;
        keyClick(Qt.Key_Escape);
        tryVerify(() => !h.dialog.visible);
        waitForRendering(tc);
        verify(!h.opener.activeFocus);
        verify(!h.other.activeFocus);
    }
}
