import QtQuick
import Kelora.Controls
import Kelora.Player

// The VOD player view of the Movies and Series screens, over the whole window while open.
FocusScope {
    id: root

    property alias url: model.url
    property alias fallbackUrl: model.fallbackUrl
    // A line over the video while the back button shows (what plays, for catch-up).
    property string caption
    property alias playlistId: model.playlistId
    property alias itemType: model.itemType
    property alias itemId: model.itemId
    property alias episodeId: model.episodeId
    property alias host: model.host
    property alias title: model.title
    property alias artUrl: model.artUrl
    readonly property alias model: model

    signal closeRequested()
    signal openExternallyRequested()
    signal positionSaved()
    signal episodeStep(int delta)

    anchors.fill: parent
    visible: model.open
    focus: model.open

    VodPlayerModel {
        id: model
        settings: Settings
        onCloseRequested: root.closeRequested()
        onOpenExternallyRequested: root.openExternallyRequested()
        onPositionSaved: root.positionSaved()
        onEpisodeStepRequested: delta => root.episodeStep(delta)
        onDocumentFullscreenChanged: {
            if (root.Window.window)
                root.Window.window.visibility = documentFullscreen ? Window.FullScreen : Window.AutomaticVisibility;
        }
    }

    function open() { model.open = true; }
    function close() { model.open = false; }

    Keys.onPressed: event => event.accepted = model.handleKey(event.key)
    onActiveFocusChanged: if (activeFocus) model.revealBack()

    // While the video shows it is drawn beneath the scene, filling the window (see VideoItem).
    Rectangle {
        anchors.fill: parent
        color: Theme.video
        visible: !model.showVideo
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPositionChanged: model.revealBack()
        onClicked: root.forceActiveFocus()
    }

    Item {
        anchors.fill: parent
        visible: model.showVideo

        VideoItem {
            objectName: "vodVideo"
            anchors.fill: parent
            engine: model.engine
            beneathScene: true
        }

        PlaybackStatusPanel {
            objectName: "vodStatus"
            anchors.fill: parent
            visible: model.hasStatus
            model: root.model
        }

        PlayerControls {
            objectName: "vodControls"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            engine: model.engine
            visible: model.started
        }
    }

    Column {
        objectName: "vodMessage"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.spacingLg, 520)
        visible: !model.showVideo && model.open
        spacing: Theme.spacing

        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: model.messageTitle
            color: Theme.text
            font.pixelSize: Theme.fontXl
            font.weight: Font.Bold
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: model.messageBody
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
            wrapMode: Text.Wrap
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Theme.spacingSm
            Button {
                objectName: "vodBackToDetails"
                text: "Back to details"
                variant: "secondary"
                onClicked: model.close()
            }
            Button {
                objectName: "vodOpenExternally"
                visible: model.canOpenExternally
                text: "Open externally"
                onClicked: model.openExternally()
            }
        }
    }

    Label {
        objectName: "vodCaption"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: Theme.spacingMd + 8
        leftPadding: 140
        rightPadding: 140
        horizontalAlignment: Text.AlignHCenter
        visible: root.caption.length > 0 && model.backVisible
        text: root.caption
        color: Theme.text
        font.pixelSize: Theme.fontBase
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        style: Text.Outline
        styleColor: Theme.video
    }

    Button {
        objectName: "vodBack"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: Theme.spacingMd
        visible: model.backVisible
        text: "← Back"
        Accessible.name: "Back"
        variant: "secondary"
        size: "sm"
        onClicked: model.close()
    }
}
