import QtQuick
import QtQuick.Controls as QQC
import Kelora.Controls
import Kelora.Player

// The VOD player's controls: play/pause, seek bar with time and duration, ±10 s, volume and mute,
// audio and subtitle tracks when the stream has several.
Rectangle {
    id: root

    required property MediaEngine engine
    readonly property bool seeking: seekBar.pressed

    implicitHeight: column.implicitHeight + 2 * Theme.spacing
    color: Theme.videoBand

    function clock(seconds) {
        const s = Math.max(0, Math.floor(seconds));
        const h = Math.floor(s / 3600), m = Math.floor(s % 3600 / 60), r = s % 60;
        const two = n => (n < 10 ? "0" : "") + n;
        return (h > 0 ? h + ":" + two(m) : m) + ":" + two(r);
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: Theme.spacingXs

        Row {
            width: parent.width
            spacing: Theme.spacingSm
            Label {
                objectName: "vodTime"
                anchors.verticalCenter: parent.verticalCenter
                text: root.clock(seekBar.pressed ? seekBar.value : root.engine.position)
                color: Theme.text
                font.pixelSize: Theme.fontXs
            }
            QQC.Slider {
                id: seekBar
                objectName: "vodSeekBar"
                width: parent.width - 2 * 64 - 2 * Theme.spacingSm
                from: 0
                to: Math.max(1, root.engine.duration)
                enabled: root.engine.hasDuration
                value: pressed ? value : root.engine.position
                focusPolicy: Qt.NoFocus
                onPressedChanged: if (!pressed) root.engine.seek(value)
            }
            Label {
                objectName: "vodDuration"
                anchors.verticalCenter: parent.verticalCenter
                text: root.engine.hasDuration ? root.clock(root.engine.duration) : "--:--"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontXs
            }
        }

        Row {
            spacing: Theme.spacingSm
            Button {
                objectName: "vodBack10"
                text: "−10 s"
                size: "sm"
                variant: "ghost"
                onClicked: root.engine.seekBy(-10)
            }
            Button {
                objectName: "vodPlayPause"
                text: root.engine.paused ? "Play" : "Pause"
                size: "sm"
                onClicked: root.engine.togglePause()
            }
            Button {
                objectName: "vodForward10"
                text: "+10 s"
                size: "sm"
                variant: "ghost"
                onClicked: root.engine.seekBy(10)
            }
            Button {
                objectName: "vodMute"
                text: root.engine.muted ? "Unmute" : "Mute"
                size: "sm"
                variant: "ghost"
                onClicked: root.engine.muted = !root.engine.muted
            }
            QQC.Slider {
                objectName: "vodVolume"
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                from: 0
                to: 100
                value: root.engine.volume
                focusPolicy: Qt.NoFocus
                onMoved: root.engine.volume = value
            }
            QQC.ComboBox {
                objectName: "vodAudioTracks"
                visible: root.engine.audioTracks.length > 1
                model: root.engine.audioTracks
                textRole: "label"
                valueRole: "id"
                focusPolicy: Qt.NoFocus
                Component.onCompleted: currentIndex = indexOfValue(root.engine.audioTrack)
                onActivated: root.engine.audioTrack = currentValue
            }
            QQC.ComboBox {
                objectName: "vodSubtitleTracks"
                visible: root.engine.subtitleTracks.length > 0
                model: [{ id: 0, label: "Subtitles off" }, ...root.engine.subtitleTracks]
                textRole: "label"
                valueRole: "id"
                focusPolicy: Qt.NoFocus
                Component.onCompleted: currentIndex = indexOfValue(root.engine.subtitleTrack)
                onActivated: root.engine.subtitleTrack = currentValue
            }
        }
    }
}
