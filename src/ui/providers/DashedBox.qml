import QtQuick
import Kelora.Controls

// The dashed outline of an "add" button.
Item {
    id: box

    property bool hovered: false

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusLarge
        color: box.hovered ? Theme.ghostHover : Theme.transparent
    }
    Canvas {
        id: outline
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Connections {
            target: box
            function onHoveredChanged() {
                outline.requestPaint();
            }
        }
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.strokeStyle = box.hovered ? Theme.highlightBorder : Theme.borderStrong;
            ctx.lineWidth = 1.5;
            ctx.setLineDash([4, 3]);
            ctx.beginPath();
            ctx.roundedRect(1, 1, width - 2, height - 2, Theme.radiusLarge, Theme.radiusLarge);
            ctx.stroke();
        }
    }
}
