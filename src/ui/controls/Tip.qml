import QtQuick
import Kelora.Controls
import QtQuick.Templates as T

// A short hint shown above its control while the pointer rests on it: `Tip { text: "Refresh" }`
// inside the control (`shown` for a control that has no `hovered`).
T.ToolTip {
    id: tip

    readonly property Item control: parent
    // Whether the tip is wanted; by default while the control is hovered.
    property bool shown: (control as T.Control)?.hovered === true

    visible: shown && text.length > 0
    delay: 500
    padding: Theme.spacingSm
    x: control ? (control.width - width) / 2 : 0
    y: -height - Theme.spacingXs

    contentItem: Label {
        text: tip.text
        color: Theme.text
        font.pixelSize: Theme.fontXs
    }
    background: Rectangle {
        radius: Theme.radiusSmall
        color: Theme.surfaceRaised
        border.width: Theme.borderWidth
        border.color: Theme.borderStrong
    }
}
