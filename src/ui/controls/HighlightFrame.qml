import QtQuick

// The highlight style of a keyboard-highlighted element (a blue tint and a blue border), drawn
// over the element: `HighlightFrame { shown: list.current === parent }`. Takes no input.
Rectangle {
    property bool shown: false

    anchors.fill: parent
    radius: Theme.radius
    color: Theme.highlightFill
    border.width: Theme.borderWidth
    border.color: Theme.highlightBorder
    visible: shown
}
