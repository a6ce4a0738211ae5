import QtQuick
import Kelora.Controls

// A kit icon that turns while `spinning`, for work in progress; it comes to rest upright.
Icon {
    id: icon

    property bool spinning: false

    RotationAnimator on rotation {
        running: icon.spinning && icon.visible
        from: 0
        to: 360
        loops: Animation.Infinite
        duration: Theme.durationPulse
        onRunningChanged: {
            if (!running)
                icon.rotation = 0;
        }
    }
}
