import QtQuick
import Kelora.Controls

// A kit icon that turns while `spinning`, for work in progress; it comes to rest upright.
// It turns in twelve steps a turn rather than smoothly: every step redraws the whole window,
// which costs a core where drawing is done in software, and ten steps a second still read as busy.
Icon {
    id: icon

    property bool spinning: false

    Timer {
        interval: Theme.durationPulse / 12
        repeat: true
        running: icon.spinning && icon.visible
        onTriggered: icon.rotation = (icon.rotation + 30) % 360
        onRunningChanged: {
            if (!running)
                icon.rotation = 0;
        }
    }
}
