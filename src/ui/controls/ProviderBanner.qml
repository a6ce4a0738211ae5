import QtQuick
import Kelora.Controls

// A provider that could not be reached: the reason, that the saved catalogue is what shows, and
// a Retry. Hidden while the reason is empty.
Rectangle {
    id: banner

    property string providerName
    property string reason
    property bool retrying: false

    signal retryRequested

    visible: reason.length > 0
    implicitHeight: Math.max(message.implicitHeight, retry.implicitHeight) + 2 * Theme.spacingSm
    radius: Theme.radius
    color: Theme.noticeFill
    border.width: Theme.borderWidth
    border.color: Theme.amberBorder

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.text

    Icon {
        id: icon
        x: Theme.spacing
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.iconSizeSmall
        height: Theme.iconSizeSmall
        name: "alert"
        color: Theme.amber
    }
    Label {
        id: message
        objectName: "providerBannerText"
        anchors.left: icon.right
        anchors.leftMargin: Theme.spacingSm
        anchors.right: retry.left
        anchors.rightMargin: Theme.spacing
        anchors.verticalCenter: parent.verticalCenter
        text: (banner.providerName.length > 0 ? banner.providerName : "The provider")
              + " cannot be reached: " + banner.reason + ". Showing the saved catalogue."
        color: Theme.text
        font.pixelSize: Theme.fontSm
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Button {
        id: retry
        objectName: "providerBannerRetry"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingSm
        anchors.verticalCenter: parent.verticalCenter
        size: "sm"
        variant: "secondary"
        text: banner.retrying ? "Retrying…" : "Retry"
        iconName: "refresh"
        iconSpinning: banner.retrying
        enabled: !banner.retrying
        onClicked: banner.retryRequested()
    }
}
