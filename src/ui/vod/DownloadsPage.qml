pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Core
import Kelora.Controls
import Kelora.Vod
import Kelora.Player
import Kelora.Recording

// The Downloads page: every download with its poster, state and progress, and what can be done
// with it; the space used and left on the disk; why a download could not start.
FocusScope {
    id: page

    required property HostBridge host
    readonly property alias model: vm
    // The recording playing ("" while none) and its caption.
    property string recordingUrl
    property string recordingCaption

    signal playRequested(var request)

    DownloadsPageModel {
        id: vm
        host: page.host
        onPlayRequested: request => page.playRequested(request)
    }
    Component.onCompleted: vm.shown()

    Column {
        id: head
        x: Theme.spacingXl
        y: Theme.spacingXl
        width: parent.width - 2 * Theme.spacingXl
        spacing: Theme.spacingSm

        Label {
            text: "Downloads"
            color: Theme.text
            font.pixelSize: Theme.font2xl
            font.weight: Font.Bold
        }
        Label {
            objectName: "downloadsSpace"
            text: vm.spaceText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
        }
        MessageBox {
            objectName: "downloadsNotice"
            width: Math.min(parent.width, 720)
            kind: "error"
            text: vm.notice
        }
        RecordingsSection {
            objectName: "recordingsSection"
            width: parent.width
            onPlayRequested: (url, caption) => {
                page.recordingCaption = caption;
                page.recordingUrl = url;
            }
        }
    }

    // A recording plays over the whole window, as a downloaded movie does.
    Loader {
        id: recordingPlayer
        parent: page.Window.contentItem ?? page
        anchors.fill: parent
        z: 950
        active: page.recordingUrl.length > 0
        // A Loader cannot make a bound component on Qt 6.4: the linter cannot follow these ids.
        // qmllint disable unqualified
        sourceComponent: VodPlayer {
            objectName: "recordingPlayer"
            url: page.recordingUrl
            itemType: "recording"
            itemId: page.recordingUrl
            title: page.recordingCaption
            caption: page.recordingCaption
            host: page.host
            onCloseRequested: page.recordingUrl = ""
            onOpenExternallyRequested: if (page.host) page.host.openStream(url, caption)
        }
        // qmllint enable unqualified
        onLoaded: {
            (item as VodPlayer)?.open();
            item.forceActiveFocus();
        }
    }

    Label {
        objectName: "downloadsEmpty"
        visible: list.count === 0
        anchors.top: head.bottom
        anchors.topMargin: Theme.spacingXl
        x: Theme.spacingXl
        text: vm.emptyText
        color: Theme.textMuted
        font.pixelSize: Theme.fontSm
    }

    ListView {
        id: list
        objectName: "downloadsList"
        anchors.top: head.bottom
        anchors.topMargin: Theme.spacingLg
        anchors.bottom: parent.bottom
        x: Theme.spacingXl
        width: Math.min(parent.width - 2 * Theme.spacingXl, 1000)
        clip: true
        focus: true
        spacing: Theme.spacingSm
        model: vm.rows
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        delegate: Rectangle {
            id: row
            required property int index
            required property string downloadId
            required property string title
            required property string poster
            required property string kind
            required property string stateText
            required property string statusText
            required property real progress
            required property string bytesText
            required property string speedText
            required property string timeLeftText
            required property bool running
            required property bool canPause
            required property bool canResume
            required property bool canPlay
            required property string error

            objectName: "download:" + downloadId
            width: list.width
            height: 104
            radius: Theme.radius
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: Theme.border

            Rectangle {
                id: thumb
                x: Theme.spacing
                anchors.verticalCenter: parent.verticalCenter
                width: 56
                height: 84
                radius: Theme.radiusSmall
                color: Theme.surfaceRaised
                clip: true
                Icon {
                    anchors.centerIn: parent
                    visible: thumbImage.status !== Image.Ready
                    width: 24
                    height: 24
                    name: row.kind === "series" ? "tv" : "film"
                    color: Theme.textMuted
                }
                RemoteImage {
                    id: thumbImage
                    anchors.fill: parent
                    address: row.poster
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 112
                    sourceSize.height: 168
                }
            }
            Column {
                anchors.left: thumb.right
                anchors.leftMargin: Theme.spacing
                anchors.right: buttons.left
                anchors.rightMargin: Theme.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacingXs
                Label {
                    width: parent.width
                    text: row.title
                    color: Theme.text
                    font.pixelSize: Theme.fontBase
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "downloadStatus"
                    width: parent.width
                    text: row.statusText
                    color: row.error.length > 0 ? Theme.errorText : Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: row.progress >= 0 && row.progress < 1
                    width: parent.width
                    height: 6
                    radius: 3
                    color: Theme.surfaceRaised
                    Rectangle {
                        objectName: "downloadProgress"
                        width: parent.width * Math.max(0, Math.min(1, row.progress))
                        height: parent.height
                        radius: 3
                        color: row.running ? Theme.primary : Theme.textMuted
                    }
                }
                Label {
                    visible: text.length > 0
                    width: parent.width
                    text: row.error
                    color: Theme.errorText
                    font.pixelSize: Theme.fontXs
                    elide: Text.ElideRight
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacingXs
                Button {
                    objectName: "downloadPlay"
                    visible: row.canPlay
                    text: "Play"
                    iconName: "play"
                    size: "sm"
                    onClicked: vm.play(row.downloadId)
                }
                Button {
                    objectName: "downloadPause"
                    visible: row.canPause
                    text: "Pause"
                    iconName: "pause"
                    variant: "secondary"
                    size: "sm"
                    onClicked: vm.pause(row.downloadId)
                }
                Button {
                    objectName: "downloadResume"
                    visible: row.canResume
                    text: "Resume"
                    iconName: "download"
                    variant: "secondary"
                    size: "sm"
                    onClicked: vm.resume(row.downloadId)
                }
                Button {
                    objectName: "downloadCancel"
                    visible: !row.canPlay
                    text: "Cancel"
                    variant: "ghost"
                    size: "sm"
                    onClicked: vm.cancel(row.downloadId)
                }
                IconButton {
                    objectName: "downloadDelete"
                    visible: row.canPlay
                    text: "Delete download"
                    tooltip: text
                    iconName: "trash"
                    iconColor: Theme.dangerText
                    onClicked: vm.remove(row.downloadId)
                }
            }
        }
    }
}
