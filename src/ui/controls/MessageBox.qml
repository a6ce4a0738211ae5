import QtQuick

// A coloured box holding one message: "error" (red), "success" (green) or "notice" (amber).
// Hidden when empty. A closable box has a close button and says so through closeRequested.
Rectangle {
    id: box

    property string kind: "error"
    property alias text: label.text
    property bool closable: false

    signal closeRequested

    visible: text.length > 0
    implicitHeight: Math.max(label.implicitHeight, closable ? close.implicitHeight : 0) + 2 * Theme.spacing
    radius: Theme.radius
    color: kind === "success" ? Theme.successFill : kind === "notice" ? Theme.noticeFill : Theme.errorFill
    border.width: Theme.borderWidth
    border.color: kind === "success" ? Theme.successBorder : kind === "notice" ? Theme.amberBorder : Theme.errorBorder

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Label {
        id: label
        anchors.fill: parent
        anchors.margins: Theme.spacing
        anchors.rightMargin: box.closable ? close.width + Theme.spacingSm + Theme.spacing : Theme.spacing
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Theme.fontSm
        color: box.kind === "success" ? Theme.successText : box.kind === "notice" ? Theme.text : Theme.errorText
    }

    CloseButton {
        id: close
        visible: box.closable
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingSm
        anchors.verticalCenter: parent.verticalCenter
        onClicked: box.closeRequested()
    }
}
