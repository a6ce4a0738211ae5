import QtQuick
import Kelora.Controls
import Kelora.Player

// The live player: the preview strip's small form, or the overlay's large one (`fullscreen`).
Item {
    id: root

    property alias provider: model.provider
    property alias channelId: model.channelId
    property alias channelName: model.channelName
    property alias channelUrl: model.channelUrl
    property alias channelIcon: model.channelIcon
    property alias fullscreen: model.fullscreen
    // The sound, shared by the strip's player and the full-screen one.
    property int volume: 100
    property bool muted: false
    // Over the whole window: the video is drawn beneath the scene (see VideoItem).
    property bool fillsWindow: false
    property alias programmeTitle: model.programmeTitle
    readonly property alias model: model

    signal close()
    signal streamStatsChange(var stats)

    LivePlayerModel {
        id: model
        settings: Settings
        onStreamStatsChange: stats => root.streamStatsChange(stats)
    }
    Binding {
        target: model.engine
        property: "volume"
        value: root.volume
    }
    Binding {
        target: model.engine
        property: "muted"
        value: root.muted
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.video
        visible: !root.fillsWindow
    }

    VideoItem {
        objectName: "liveVideo"
        anchors.fill: parent
        engine: model.engine
        beneathScene: root.fillsWindow
    }

    Label {
        id: loadingText
        objectName: "liveLoading"
        anchors.centerIn: parent
        visible: model.loading && model.error.length === 0
        text: model.loadingText
        color: Theme.textSecondary
        font.pixelSize: root.fullscreen ? Theme.fontXl : Theme.fontSm
        SequentialAnimation on opacity {
            running: loadingText.visible
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.4; duration: Theme.durationPulse / 2 }
            NumberAnimation { from: 0.4; to: 1; duration: Theme.durationPulse / 2 }
        }
    }

    Rectangle {
        objectName: "liveError"
        anchors.fill: parent
        visible: model.error.length > 0
        color: Theme.backdrop

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * Theme.spacingMd, 480)
            spacing: Theme.spacing

            Label {
                width: parent.width
                text: model.error
                color: Theme.dangerText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontSm
            }
            Button {
                objectName: "liveClosePreview"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Close preview"
                variant: "secondary"
                size: "sm"
                onClicked: root.close()
            }
        }
    }

    Rectangle {
        objectName: "liveBand"
        visible: !root.fullscreen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 24 + 2 * Theme.spacingSm
        color: Theme.videoBand

        Row {
            anchors.fill: parent
            anchors.margins: Theme.spacingSm
            spacing: Theme.spacingSm

            RemoteImage {
                width: 24
                height: 24
                visible: root.channelIcon.length > 0
                address: root.channelIcon
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: root.channelName
                color: Theme.text
                font.pixelSize: Theme.fontSm
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
    }
}
