import QtQuick
import QtQuick.Templates as T
import Kelora.Controls

// One poster tile of the Movies or Series grid: the poster (or a symbol), the download badge at
// the top right, the rating at the bottom left and the title below. A "Continue watching" tile
// adds how far it was watched as a bar and a caption (the episode) under the title.
T.AbstractButton {
    id: tile

    required property string poster
    required property string title
    required property string rating
    required property string badge
    property string symbol: "film"
    property bool ringed: false
    // Share watched, 0 to 1; no bar below 0.
    property real progress: -1
    property string caption
    property int posterHeight: 184

    width: 125
    height: posterHeight + 26 + (caption.length > 0 ? 18 : 0)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    Keys.onReturnPressed: tile.clicked()
    Keys.onEnterPressed: tile.clicked()

    Rectangle {
        id: frame
        width: parent.width
        height: tile.posterHeight
        radius: Theme.radius
        color: Theme.surfaceRaised
        clip: true
        border.width: tile.ringed ? Theme.focusRingWidth : tile.hovered ? Theme.borderWidth : 0
        border.color: tile.ringed ? Theme.focusRing : Theme.borderStrong

        Icon {
            anchors.centerIn: parent
            visible: image.status !== Image.Ready
            width: 40
            height: 40
            name: tile.symbol
            color: Theme.textMuted
        }
        RemoteImage {
            id: image
            anchors.fill: parent
            anchors.margins: frame.border.width
            address: tile.poster
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 250
            sourceSize.height: 368
        }
        Rectangle {
            visible: tile.badge.length > 0
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: Theme.spacingXs
            width: badgeText.implicitWidth + Theme.spacingSm
            height: badgeText.implicitHeight + 2
            radius: height / 2
            color: Theme.amberFill
            border.width: Theme.borderWidth
            border.color: Theme.amberBorder
            Label {
                id: badgeText
                objectName: "tileBadge"
                anchors.centerIn: parent
                text: tile.badge
                color: Theme.amber
                font.pixelSize: Theme.fontXs - 2
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            visible: tile.rating.length > 0
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: Theme.spacingXs
            width: ratingText.implicitWidth + Theme.spacingSm
            height: ratingText.implicitHeight + 2
            radius: Theme.radiusSmall
            color: Theme.backdrop
            Label {
                id: ratingText
                anchors.centerIn: parent
                text: "★ " + tile.rating
                color: Theme.amber
                font.pixelSize: Theme.fontXs - 1
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            visible: tile.progress >= 0
            anchors.bottom: parent.bottom
            anchors.bottomMargin: frame.border.width
            x: frame.border.width
            width: parent.width - 2 * frame.border.width
            height: 4
            color: Theme.backdrop
            Rectangle {
                objectName: "tileProgress"
                width: parent.width * Math.max(0, tile.progress)
                height: parent.height
                color: Theme.primary
            }
        }
    }
    Label {
        y: frame.height + 26 - 4
        visible: tile.caption.length > 0
        width: parent.width
        text: tile.caption
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.textMuted
        font.pixelSize: Theme.fontXs - 1
    }
    Label {
        y: frame.height
        width: parent.width
        height: 26
        verticalAlignment: Text.AlignVCenter
        text: tile.title
        elide: Text.ElideRight
        maximumLineCount: 1
        color: tile.ringed || tile.hovered ? Theme.text : Theme.textSecondary
        font.pixelSize: Theme.fontXs
    }
    FocusMarker {
        radius: Theme.radius
    }
}
