pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Controls
import Kelora.Recording

// Record the channel that plays: the programme on now until its end in the guide, or for a
// chosen length when the guide has none; Stop while it records. Why a recording cannot start
// shows below it.
Column {
    id: control

    property var provider: ({})
    property string channelId
    property string channelName
    property string channelUrl
    // The programme on now ({title, start, stop}), {} without a guide.
    property var programme: ({})
    readonly property string playlistId: control.provider ? control.provider.id ?? "" : ""
    readonly property bool recording: {
        Recordings.revision; // re-read when the recordings change
        return Recordings.isRecording(control.playlistId, control.channelId);
    }
    property bool choosing: false

    function request(minutes) {
        const p = control.programme ?? {};
        return { playlistId: control.playlistId, provider: control.provider, channelId: control.channelId,
                 channelName: control.channelName, channelUrl: control.channelUrl, title: p.title ?? "",
                 start: p.start ?? 0, stop: p.stop ?? 0, minutes: minutes };
    }
    function record() {
        if (control.recording) {
            Recordings.stopChannel(control.playlistId, control.channelId);
        } else if (control.programme && control.programme.title) {
            Recordings.recordNow(control.request(0));
        } else {
            control.choosing = !control.choosing;
        }
    }

    spacing: Theme.spacingXs

    Button {
        objectName: "recordButton"
        text: control.recording ? "Stop recording" : "Record"
        iconName: control.recording ? "stop" : "record"
        size: "sm"
        variant: control.recording ? "destructive" : "secondary"
        onClicked: control.record()
    }
    Row {
        objectName: "recordLengths"
        visible: control.choosing && !control.recording
        spacing: Theme.spacingXs
        Repeater {
            model: Recordings.lengthChoices
            Button {
                required property int modelData
                objectName: "recordFor:" + modelData
                text: modelData < 60 ? modelData + " min" : modelData / 60 + " h"
                size: "sm"
                variant: "outline"
                onClicked: {
                    control.choosing = false;
                    Recordings.recordNow(control.request(modelData));
                }
            }
        }
    }
    Label {
        objectName: "recordNotice"
        visible: text.length > 0
        width: 260
        text: Recordings.notice
        color: Theme.errorText
        font.pixelSize: Theme.fontXs
        wrapMode: Text.Wrap
    }
}
