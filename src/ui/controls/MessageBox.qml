import QtQuick

// A coloured box holding one message: "error" (red) or "success" (green). Hidden when empty.
Rectangle {
    id: box

    property string kind: "error"
    property alias text: label.text

    visible: text.length > 0
    implicitHeight: label.implicitHeight + 2 * Theme.spacing
    radius: Theme.radius
    color: kind === "success" ? Theme.successFill : Theme.errorFill
    border.width: Theme.borderWidth
    border.color: kind === "success" ? Theme.successBorder : Theme.errorBorder

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Label {
        id: label
        anchors.fill: parent
        anchors.margins: Theme.spacing
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Theme.fontSm
        color: box.kind === "success" ? Theme.successText : Theme.errorText
    }
}
