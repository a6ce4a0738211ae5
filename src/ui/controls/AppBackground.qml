pragma ComponentBehavior: Bound
import QtQuick

// The application's dark gradient with a faint 48-pixel grid, behind the waiting and landing
// screens. Purely decorative: it takes no input.
Rectangle {
    id: root

    gradient: Gradient {
        GradientStop { position: 0.0; color: Theme.backgroundTop }
        GradientStop { position: 0.55; color: Theme.background }
        GradientStop { position: 1.0; color: Theme.backgroundBottom }
    }

    Repeater {
        model: Math.ceil(root.width / Theme.gridStep)
        delegate: Rectangle {
            required property int index
            x: (index + 1) * Theme.gridStep
            width: 1
            height: root.height
            color: Theme.gridLine
        }
    }
    Repeater {
        model: Math.ceil(root.height / Theme.gridStep)
        delegate: Rectangle {
            required property int index
            y: (index + 1) * Theme.gridStep
            height: 1
            width: root.width
            color: Theme.gridLine
        }
    }
}
