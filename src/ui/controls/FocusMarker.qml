import QtQuick

// The focus look of a control that takes keyboard focus. Put one inside the control: it makes the
// control reachable with Tab and, while the control has focus (from keyboard or pointer), draws a
// 3-pixel outline 3 pixels outside it and a soft glow, and enlarges the control slightly (wide
// ones by a few pixels only). All of it eases in and out together. The marker draws behind its
// control, outside the control's edge.
Item {
    id: marker

    readonly property Item control: parent
    // Whether the look shows; the control's focus unless a screen decides otherwise.
    property bool shown: control !== null && control.activeFocus
    // Corner radius of the control, so that the outline follows its shape.
    property real radius: Theme.radius
    // 0 at rest, 1 focused: drives outline, glow and scale as one.
    property real amount: shown ? 1 : 0
    Behavior on amount {
        NumberAnimation { duration: Theme.durationFocus; easing.type: Easing.OutCubic }
    }

    anchors.fill: parent
    z: -2

    Binding {
        target: marker.control
        property: "activeFocusOnTab"
        value: true
    }
    Binding {
        target: marker.control
        property: "scale"
        value: 1 + Math.min(Theme.focusScale - 1, 2 * Theme.focusGrowMax / Math.max(1, marker.width))
                   * marker.amount
    }

    Loader {
        // The glow costs a small texture, so only controls that are, or just were, focused hold one.
        active: marker.amount > 0
        anchors.fill: parent
        anchors.margins: -(Theme.focusGlowBlur + Theme.focusRingOffset)
        opacity: marker.amount
        sourceComponent: Canvas {
            readonly property real inset: Theme.focusGlowBlur + Theme.focusRingOffset
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                // The box is drawn off the canvas and only its shadow lands on it, so that
                // transparent controls show the glow around them and not a filled box.
                const away = width + height;
                ctx.shadowColor = Theme.focusGlow;
                ctx.shadowBlur = Theme.focusGlowBlur;
                ctx.shadowOffsetX = away;
                ctx.fillStyle = Theme.focusRing; // opaque: the shadow takes the glow's own alpha
                ctx.beginPath();
                ctx.roundedRect(inset - away, inset, width - 2 * inset, height - 2 * inset,
                                marker.radius, marker.radius);
                ctx.fill();
            }
        }
    }

    Rectangle {
        readonly property real offset: Theme.focusRingRestOffset
                                       + (Theme.focusRingOffset - Theme.focusRingRestOffset) * marker.amount
        anchors.fill: parent
        anchors.margins: -(offset + Theme.focusRingWidth)
        radius: marker.radius + offset + Theme.focusRingWidth
        color: Theme.transparent
        border.width: Theme.focusRingWidth
        border.color: Theme.focusRing
        opacity: marker.amount
        visible: opacity > 0
    }
}
