pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Core
import Kelora.Controls
import Kelora.Settings

// The settings page's time-shift card: the two limits of the full-screen live player's buffer.
SettingsSection {
    id: section

    title: "Time-shift"
    description: "While a live channel plays full screen you can pause it, go back and jump to live again. "
                 + "The recent part of the channel is kept in a file in the cache folder, dropped when you "
                 + "change channel. When the file reaches its size, it starts again at live."

    TimeShiftSettings {
        id: limits
        settings: Settings
    }

    Label {
        text: "Keep up to"
        color: Theme.textSecondary
        font.pixelSize: Theme.fontXs
        font.weight: Font.DemiBold
    }
    Row {
        spacing: Theme.spacingSm
        Repeater {
            model: limits.minuteChoices
            Button {
                required property var modelData
                objectName: "timeShiftMinutes:" + modelData.value
                text: modelData.label
                size: "sm"
                variant: limits.minutes === modelData.value ? "default" : "outline"
                Accessible.checkable: true
                Accessible.checked: limits.minutes === modelData.value
                onClicked: limits.minutes = modelData.value
            }
        }
    }
    Label {
        text: "Disk space for the buffer, at most"
        color: Theme.textSecondary
        font.pixelSize: Theme.fontXs
        font.weight: Font.DemiBold
    }
    Row {
        spacing: Theme.spacingSm
        Repeater {
            model: limits.sizeChoices
            Button {
                required property var modelData
                objectName: "timeShiftSize:" + modelData.value
                text: modelData.label
                size: "sm"
                variant: limits.sizeMiB === modelData.value ? "default" : "outline"
                Accessible.checkable: true
                Accessible.checked: limits.sizeMiB === modelData.value
                onClicked: limits.sizeMiB = modelData.value
            }
        }
    }
}
