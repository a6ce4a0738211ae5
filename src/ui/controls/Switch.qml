import QtQuick
import QtQuick.Templates as T

// An on/off switch with its label on the left. Space, Enter and Return toggle it.
T.Switch {
    id: control

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Theme.buttonHeight
    rightPadding: 44 + Theme.spacing
    font.pixelSize: Theme.fontSm
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checked: checked

    Keys.onReturnPressed: control.toggle(), control.toggled()
    Keys.onEnterPressed: control.toggle(), control.toggled()

    contentItem: Label {
        text: control.text
        font: control.font
        color: Theme.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: Rectangle {
        x: control.width - width
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 24
        radius: Theme.radiusPill
        color: control.checked ? Theme.primary : Theme.secondary
        border.width: Theme.borderWidth
        border.color: control.checked ? Theme.primary : Theme.borderStrong

        Rectangle {
            x: control.checked ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            radius: 9
            color: Theme.textOnPrimary
            Behavior on x {
                NumberAnimation { duration: Theme.durationFocus; easing.type: Easing.OutCubic }
            }
        }
    }

    FocusMarker {
        radius: Theme.radius
    }
}
