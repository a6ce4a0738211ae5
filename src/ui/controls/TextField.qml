import QtQuick
import QtQuick.Templates as T

// A single-line text field on the dark surface. `label` is its accessible name; `invalid` draws
// the border in the danger colour; with `selectOnFocus` the text is selected whenever the field
// takes focus (a name field that is usually replaced whole).
T.TextField {
    id: control

    property string label
    property bool invalid: false
    property bool selectOnFocus: false

    implicitWidth: 320
    implicitHeight: Theme.fieldHeight
    leftPadding: Theme.spacing
    rightPadding: Theme.spacing
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: Theme.fontSm
    color: Theme.text
    placeholderTextColor: Theme.textMuted
    selectionColor: Theme.primary
    selectedTextColor: Theme.textOnPrimary
    selectByMouse: true
    passwordCharacter: "\u2022"

    onActiveFocusChanged: {
        if (activeFocus && selectOnFocus)
            selectAll();
    }

    Accessible.role: Accessible.EditableText
    Accessible.name: label
    Accessible.passwordEdit: echoMode === TextInput.Password

    background: Rectangle {
        radius: Theme.radius
        color: Theme.surface
        border.width: Theme.borderWidth
        border.color: control.invalid ? Theme.danger : control.hovered ? Theme.borderStrong : Theme.border
    }

    Label {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        visible: control.length === 0 && control.preeditText.length === 0
    }

    // The caret blinks while the user works in the field and then rests solid: a blink that never
    // stops redraws the whole window twice a second for as long as the field has focus. The text
    // input makes the delegate itself, which Qt 6.4 cannot do for a bound component: it reaches the
    // field by id.
    // qmllint disable unqualified
    cursorDelegate: Rectangle {
        id: caret

        property bool blinking: true

        width: Theme.caretWidth
        color: control.color
        visible: control.activeFocus && !control.readOnly && control.selectionStart === control.selectionEnd

        Connections {
            target: control
            function onCursorPositionChanged() { caret.wake(); }
            function onTextChanged() { caret.wake(); }
            function onActiveFocusChanged() { caret.wake(); }
        }
        function wake() {
            caret.opacity = 1;
            caret.blinking = true;
            rest.restart();
        }
        Timer {
            id: rest
            interval: Theme.caretBlinkMs * 10
            running: caret.visible
            onTriggered: caret.blinking = false
        }
        Timer {
            interval: Theme.caretBlinkMs
            repeat: true
            running: caret.visible && caret.blinking
            onTriggered: caret.opacity = caret.opacity > 0 ? 0 : 1
            onRunningChanged: caret.opacity = 1
        }
    }
    // qmllint enable unqualified

    FocusMarker {
        radius: Theme.radius
    }
}
