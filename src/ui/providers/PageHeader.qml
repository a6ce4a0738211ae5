import QtQuick
import Kelora.Controls

// The bar at the top of a full-window page: a back button, the logo when asked, the title with
// an optional line under it, and the page's own controls (the children) at the right.
Rectangle {
    id: header

    property string title
    property string subtitle
    property bool showLogo: false
    // A kit icon before the title (the devices page's monitor).
    property string iconName
    property string backText: "Back"
    default property alias actions: actionRow.data

    signal back

    width: parent ? parent.width : implicitWidth
    height: Theme.headerHeight + (subtitle.length > 0 ? Theme.spacingMd : 0)
    color: Theme.surface

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.borderWidth
        color: Theme.border
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingSm
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing

        IconButton {
            objectName: "pageBack"
            anchors.verticalCenter: parent.verticalCenter
            text: header.backText
            tooltip: text
            iconName: "arrow-left"
            onClicked: header.back()
        }
        Logo {
            visible: header.showLogo
            anchors.verticalCenter: parent.verticalCenter
            size: "medium"
        }
        Icon {
            visible: header.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.iconSize
            height: Theme.iconSize
            name: header.iconName
            color: Theme.textSecondary
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Label {
                objectName: "pageTitle"
                text: header.title
                color: Theme.text
                font.pixelSize: Theme.fontLg
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                visible: text.length > 0
                text: header.subtitle
                color: Theme.textSecondary
                font.pixelSize: Theme.fontXs
            }
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingMd
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing
    }
}
