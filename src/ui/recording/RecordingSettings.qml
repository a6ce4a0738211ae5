pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Controls
import Kelora.Recording

// How far around a programme a recording from the guide runs.
Column {
    id: settings

    component Choices: Row {
        id: choices
        property int value
        property string prefix
        signal chosen(int minutes)
        spacing: Theme.spacingSm
        Repeater {
            model: Recordings.marginChoices
            Button {
                required property int modelData
                objectName: choices.prefix + modelData
                text: modelData === 0 ? "No margin" : modelData + " min"
                size: "sm"
                variant: choices.value === modelData ? "default" : "outline"
                Accessible.checkable: true
                Accessible.checked: choices.value === modelData
                onClicked: choices.chosen(modelData)
            }
        }
    }

    width: parent ? parent.width : 0
    spacing: Theme.spacingSm

    Label {
        text: "Start recordings before the programme"
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSm
    }
    Choices {
        prefix: "early:"
        value: Recordings.startEarlyMinutes
        onChosen: minutes => Recordings.startEarlyMinutes = minutes
    }
    Label {
        text: "Stop recordings after the programme"
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSm
    }
    Choices {
        prefix: "late:"
        value: Recordings.stopLateMinutes
        onChosen: minutes => Recordings.stopLateMinutes = minutes
    }
}
