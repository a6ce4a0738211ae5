import QtQuick
import QtQuick.Templates as T
import Kelora.Controls

// One episode of a series' detail view: its still, number, title and duration, its plot, and a
// mark when it was watched to the end or a bar for how far it was watched.
T.AbstractButton {
    id: row

    required property int index
    required property string number
    required property string title
    required property string duration
    required property string plot
    required property string image
    required property bool watched
    required property real progress
    required property string label
    required property bool selected

    objectName: "vodEpisode:" + index
    height: 68
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Rectangle {
        radius: Theme.radius
        color: row.selected ? Theme.secondary : row.hovered ? Theme.ghostHover : Theme.transparent
        border.width: row.selected ? Theme.borderWidth : 0
        border.color: Theme.borderStrong
    }

    Rectangle {
        id: still
        x: Theme.spacingXs
        anchors.verticalCenter: parent.verticalCenter
        width: 96
        height: 54
        radius: Theme.radiusSmall
        color: Theme.surfaceRaised
        clip: true
        Icon {
            anchors.centerIn: parent
            visible: stillImage.status !== Image.Ready
            width: 20
            height: 20
            name: "tv"
            color: Theme.textMuted
        }
        RemoteImage {
            id: stillImage
            anchors.fill: parent
            address: row.image
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 192
            sourceSize.height: 108
        }
        Rectangle {
            visible: row.progress >= 0
            anchors.bottom: parent.bottom
            width: parent.width
            height: 3
            color: Theme.backdrop
            Rectangle {
                objectName: "episodeProgress"
                width: parent.width * Math.max(0, row.progress)
                height: parent.height
                color: Theme.primary
            }
        }
    }
    Column {
        anchors.left: still.right
        anchors.leftMargin: Theme.spacing
        anchors.right: mark.left
        anchors.rightMargin: Theme.spacingSm
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Label {
            width: parent.width
            text: row.number + "   " + row.title + (row.duration.length > 0 ? "   ·   " + row.duration : "")
            color: row.selected ? Theme.text : Theme.textSecondary
            font.pixelSize: Theme.fontSm
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Label {
            visible: text.length > 0
            width: parent.width
            text: row.plot
            color: Theme.textMuted
            font.pixelSize: Theme.fontXs
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Icon {
        id: mark
        objectName: "episodeWatched"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacing
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.iconSizeSmall
        height: Theme.iconSizeSmall
        visible: row.watched
        name: "check"
        color: Theme.successText
    }
    FocusMarker {
        radius: Theme.radius
    }
}
