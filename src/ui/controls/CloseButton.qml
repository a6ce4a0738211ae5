pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// A small square button drawing a cross; its accessible name is "Close".
T.AbstractButton {
    id: control

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: "Close"

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: Theme.radiusSmall
        color: control.hovered ? Theme.ghostHover : Theme.transparent
    }
    contentItem: Item {
        Repeater {
            model: [45, -45]
            delegate: Rectangle {
                required property int modelData
                anchors.centerIn: parent
                width: 14
                height: 2
                radius: 1
                rotation: modelData
                color: control.hovered ? Theme.text : Theme.textSecondary
            }
        }
    }

    FocusMarker {
        radius: Theme.radiusSmall
    }
}
