import QtQuick
import QtQuick.Templates as T

// A text link that acts like a button ("Forgot password?", "Sign up").
T.AbstractButton {
    id: control

    property color textColor: Theme.link

    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding
    padding: 2
    font.pixelSize: Theme.fontSm
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.5

    Accessible.role: Accessible.Link
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Label { // qmllint disable deferred-property-id
        id: label
        text: control.text
        font.pixelSize: control.font.pixelSize
        font.weight: Font.Medium
        font.underline: control.hovered
        color: control.hovered ? Theme.linkHover : control.textColor
    }

    FocusMarker {
        radius: Theme.radiusSmall
    }
}
