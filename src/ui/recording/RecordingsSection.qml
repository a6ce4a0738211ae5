pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Controls
import Kelora.Recording

// The recordings on the Downloads page: running ones with their size as it grows and a Stop,
// planned ones with a Cancel, ended ones to play or delete; and why the last request could not
// be met.
Column {
    id: section

    // Play a recording's file ({url, caption}).
    signal playRequested(string url, string caption)

    spacing: Theme.spacingSm
    visible: Recordings.count > 0 || Recordings.notice.length > 0

    Label {
        text: "Recordings"
        color: Theme.text
        font.pixelSize: Theme.fontLg
        font.weight: Font.DemiBold
    }
    MessageBox {
        objectName: "recordingNotice"
        width: Math.min(section.width, 720)
        kind: "error"
        closable: true
        text: Recordings.notice
        onCloseRequested: Recordings.clearNotice()
    }
    Repeater {
        model: Recordings.list
        delegate: Rectangle {
            id: row
            required property string recordingId
            required property string title
            required property string channelName
            required property string whenText
            required property string state
            required property string statusText
            required property string error
            required property bool canStop
            required property bool canCancel
            required property bool canPlay

            objectName: "recording:" + recordingId
            width: Math.min(section.width, 1000)
            height: 76
            radius: Theme.radius
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: row.state === "recording" ? Theme.dangerText : Theme.border

            Icon {
                id: mark
                x: Theme.spacing
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                name: row.state === "scheduled" ? "tv" : "record"
                color: row.state === "recording" ? Theme.dangerText : Theme.textMuted
            }
            Column {
                anchors.left: mark.right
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
                    width: parent.width
                    text: row.channelName + "  ·  " + row.whenText
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "recordingStatus"
                    width: parent.width
                    text: row.error.length > 0 ? row.statusText + "  ·  " + row.error : row.statusText
                    color: row.state === "failed" || row.state === "incomplete" ? Theme.errorText
                                                                               : Theme.textSecondary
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
                    objectName: "recordingPlay"
                    visible: row.canPlay
                    text: "Play"
                    iconName: "play"
                    size: "sm"
                    onClicked: section.playRequested(Recordings.fileUrl(row.recordingId),
                                                     Recordings.titleOf(row.recordingId))
                }
                Button {
                    objectName: "recordingStop"
                    visible: row.canStop
                    text: "Stop"
                    iconName: "stop"
                    variant: "secondary"
                    size: "sm"
                    onClicked: Recordings.stop(row.recordingId)
                }
                Button {
                    objectName: "recordingCancel"
                    visible: row.canCancel
                    text: "Cancel"
                    variant: "ghost"
                    size: "sm"
                    onClicked: Recordings.cancel(row.recordingId)
                }
                IconButton {
                    objectName: "recordingDelete"
                    visible: !row.canStop && !row.canCancel
                    text: "Delete recording"
                    tooltip: text
                    iconName: "trash"
                    iconColor: Theme.dangerText
                    onClicked: Recordings.remove(row.recordingId)
                }
            }
        }
    }
}
