import QtQuick
import Kelora.Controls

// A page that a later version fills: its icon, title and one line on what it will hold, centred
// in a card, with optional actions under it (Back, Logout).
Item {
    id: root

    property string iconName
    property string title
    property string description
    // A line about the current selection, under the description.
    property string detail
    default property alias actions: actionRow.data

    Panel {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.spacingLg, 520)
        height: column.implicitHeight + 2 * Theme.spacingXl

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.spacingXl
            spacing: Theme.spacing

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                radius: width / 2
                color: Theme.highlightFill
                border.width: Theme.borderWidth
                border.color: Theme.badgeBorder
                Icon {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    name: root.iconName
                    color: Theme.link
                }
            }
            Label {
                objectName: "pageTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                color: Theme.text
                font.pixelSize: Theme.fontXl
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                objectName: "pageDescription"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.description
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSm
                lineHeight: 1.3
            }
            Label {
                objectName: "pageDetail"
                visible: text.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.detail
                color: Theme.badgeText
                font.pixelSize: Theme.fontSm
                font.weight: Font.Medium
            }
            Item {
                visible: actionRow.children.length > 0
                width: parent.width
                height: Theme.spacingSm
            }
            Row {
                id: actionRow
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.spacing
            }
        }
    }
}
