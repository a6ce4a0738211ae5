import QtQuick
import Kelora.Controls
import Kelora.Player

// The full-screen live player's time-shift controls: pause or play, ten seconds back or on, and
// "Go live" while behind. The rules are the TimeShift object's; this only shows them.
Row {
    id: bar

    required property TimeShift timeShift
    // Any use of a control, so that the overlay's card stays in sight.
    signal used()

    spacing: Theme.spacingXs
    visible: bar.timeShift.enabled

    IconButton {
        objectName: "timeShiftPause"
        iconName: bar.timeShift.paused ? "play" : "pause"
        text: bar.timeShift.paused ? "Play" : "Pause"
        tooltip: text + " (Space)"
        onClicked: {
            bar.timeShift.togglePause();
            bar.used();
        }
    }
    IconButton {
        objectName: "timeShiftBack"
        iconName: "chevron-left"
        text: "Back 10 seconds"
        tooltip: text + " (\u2190)"
        onClicked: {
            bar.timeShift.seekBy(-10);
            bar.used();
        }
    }
    IconButton {
        objectName: "timeShiftForward"
        iconName: "chevron-right"
        text: "Forward 10 seconds"
        tooltip: text + " (\u2192)"
        enabled: bar.timeShift.behind
        onClicked: {
            bar.timeShift.seekBy(10);
            bar.used();
        }
    }
    Button {
        objectName: "timeShiftGoLive"
        anchors.verticalCenter: parent.verticalCenter
        text: "Go live"
        size: "sm"
        variant: "secondary"
        enabled: bar.timeShift.behind
        onClicked: {
            bar.timeShift.goLive();
            bar.used();
        }
    }
}
