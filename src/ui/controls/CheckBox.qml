import QtQuick
import QtQuick.Templates as T
import Kelora.Controls

// A check box with its label, the whole of it highlighted while checked. The label is its
// accessible name; Space, Enter and Return toggle it.
T.CheckBox {
    id: control

    implicitHeight: Theme.buttonHeightSmall
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    leftPadding: Theme.spacing
    rightPadding: Theme.spacing
    font.pixelSize: Theme.fontSm
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checked: checked

    function press() {
        control.toggle();
        control.toggled();
    }
    Keys.onReturnPressed: control.press()
    Keys.onEnterPressed: control.press()

    indicator: null
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingSm
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.iconSizeSmall + 2
                height: width
                radius: Theme.radiusSmall - 2
                color: control.checked ? Theme.primary : Theme.transparent
                border.width: control.checked ? 0 : Theme.borderWidth
                border.color: Theme.borderStrong
                Icon {
                    anchors.centerIn: parent
                    visible: control.checked
                    width: Theme.iconSizeSmall - 4
                    height: width
                    name: "check"
                    color: Theme.textOnPrimary
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.checked || control.hovered ? Theme.text : Theme.textSecondary
                elide: Text.ElideRight
            }
        }
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.checked ? Theme.highlightFill : control.hovered ? Theme.ghostHover : Theme.transparent
        border.width: Theme.borderWidth
        border.color: control.checked ? Theme.highlightBorder : Theme.border
        Behavior on color {
            ColorAnimation { duration: Theme.durationFast }
        }
    }

    FocusMarker {
        radius: Theme.radius
    }
}
