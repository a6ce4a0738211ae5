import QtQuick
import QtQuick.Templates as T
import Kelora.Controls

// A square button showing one kit icon; `text` is its accessible name. `highlighted` draws it
// filled, for a toggle that is on (the header's menu button while the sidebar is open).
T.AbstractButton {
    id: control

    property string iconName
    property bool highlighted: false
    // Turns the icon, for work that runs (a refresh).
    property bool spinning: false
    // A hint shown while the pointer rests on the button.
    property string tooltip
    property color iconColor: highlighted ? Theme.text : Theme.textSecondary

    implicitWidth: Theme.buttonHeight
    implicitHeight: Theme.buttonHeight
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Item {
        SpinningIcon {
            anchors.centerIn: parent
            width: Theme.iconSize
            height: Theme.iconSize
            name: control.iconName
            color: control.hovered ? Theme.text : control.iconColor
            spinning: control.spinning
        }
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.highlighted ? Theme.highlightFill : control.hovered ? Theme.ghostHover : Theme.transparent
        border.width: control.highlighted ? Theme.borderWidth : 0
        border.color: Theme.highlightBorder
        Behavior on color {
            ColorAnimation { duration: Theme.durationFast }
        }
    }

    Tip {
        text: control.tooltip
    }

    FocusMarker {
        radius: Theme.radius
    }
}
