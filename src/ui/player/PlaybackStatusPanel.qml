import QtQuick
import Kelora.Controls
import Kelora.Player

// The start-up status of the VOD player, centred over the video; it ignores the pointer.
Rectangle {
    id: root

    required property VodPlayerModel model

    color: Theme.videoScrim
    Accessible.role: Accessible.StatusBar
    Accessible.name: "Preparing playback status"

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.spacingLg, 560)
        spacing: Theme.spacingSm

        Item {
            id: spinner
            width: 48
            height: 48
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.transparent
                border.width: 4
                border.color: Theme.border
            }
            Rectangle {
                width: 12
                height: 12
                radius: 6
                color: Theme.primary
                x: parent.width / 2 - width / 2
                y: -2
                transformOrigin: Item.Center
            }
            // Only while it shows: a hidden player must not redraw the window for nothing.
            RotationAnimation on rotation {
                running: spinner.visible
                from: 0
                to: 360
                duration: Theme.durationPulse
                loops: Animation.Infinite
            }
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Preparing playback"
            color: Theme.text
            font.pixelSize: Theme.fontLg
            font.weight: Font.Bold
        }
        Label {
            objectName: "vodStepText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.model.stepText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
            wrapMode: Text.Wrap
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Source: " + root.model.sourceLabel
            color: Theme.textMuted
            font.pixelSize: Theme.fontXs
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: text.length > 0
            text: root.model.detail
            color: Theme.textMuted
            font.pixelSize: Theme.fontXs
            wrapMode: Text.Wrap
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.model.elapsedText
            color: Theme.textMuted
            font.pixelSize: Theme.fontXs
        }
    }
}
