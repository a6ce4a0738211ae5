import QtQuick
import Kelora.Controls
import Kelora.Player

// One stream fact on the overlay's card.
Rectangle {
    property alias text: label.text
    property bool live: false

    implicitWidth: label.implicitWidth + 2 * Theme.spacingSm
    implicitHeight: label.implicitHeight + Theme.spacingXs
    radius: Theme.radiusSmall
    color: live ? Theme.liveBadge : Theme.badgeFill
    border.width: live ? 0 : Theme.borderWidth
    border.color: Theme.badgeBorder

    Label {
        id: label
        anchors.centerIn: parent
        color: parent.live ? Theme.textOnPrimary : Theme.badgeText
        font.pixelSize: Theme.fontXs
        font.weight: Font.Bold
    }
}
