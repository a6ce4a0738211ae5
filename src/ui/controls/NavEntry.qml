import QtQuick
import QtQuick.Templates as T
import Kelora.Controls

// One entry of the navigation sidebar: icon and label side by side, or in the narrow rail
// (`compact`) the icon alone with the label as its accessible name. The active entry is
// highlighted; tone "danger" draws it in red (Logout).
T.AbstractButton {
    id: control

    property string iconName
    property bool active: false
    property bool compact: false
    property string tone: "default"

    readonly property color foreground: tone === "danger" ? Theme.dangerText
                                                          : active || hovered ? Theme.text : Theme.textSecondary

    implicitHeight: Theme.navEntryHeight
    implicitWidth: compact ? Theme.navEntryHeight : row.implicitWidth + 2 * Theme.spacing
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: control.compact ? (parent.width - width) / 2 : Theme.spacing - control.leftPadding
            spacing: Theme.spacing
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.iconSize
                height: Theme.iconSize
                name: control.iconName
                color: control.active && control.tone !== "danger" ? Theme.link : control.foreground
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                visible: !control.compact
                width: Math.min(implicitWidth, control.width - Theme.iconSize - 3 * Theme.spacing)
                text: control.text
                color: control.foreground
                font.pixelSize: Theme.fontSm
                font.weight: control.active ? Font.DemiBold : Font.Medium
                elide: Text.ElideRight
            }
        }
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.active ? Theme.highlightFill : control.hovered ? Theme.ghostHover : Theme.transparent
        border.width: control.active ? Theme.borderWidth : 0
        border.color: Theme.highlightBorder
        Behavior on color {
            ColorAnimation { duration: Theme.durationFast }
        }
    }

    FocusMarker {
        radius: Theme.radius
    }
}
