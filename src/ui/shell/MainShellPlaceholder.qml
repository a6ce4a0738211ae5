import QtQuick
import Kelora.Controls
import Kelora.Shell

// The signed-in window until the main shell takes this place: who is signed in, About and Logout.
FocusScope {
    id: root

    required property SessionController session
    required property HostBridge host
    property bool aboutOpen: false

    signal logout

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Rectangle {
        id: header
        width: parent.width
        height: 56
        color: Theme.surface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingMd
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingSm
            Logo {
                anchors.verticalCenter: parent.verticalCenter
                size: "medium"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: AppInfo.name
                color: Theme.text
                font.pixelSize: Theme.fontBase
                font.weight: Font.DemiBold
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingMd
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingSm
            Button {
                objectName: "shellAbout"
                FocusKey.key: "nav:about"
                text: "About"
                variant: "ghost"
                size: "sm"
                onClicked: root.aboutOpen = true
            }
            Button {
                objectName: "shellLogout"
                text: "Logout"
                variant: "ghost"
                size: "sm"
                textColor: Theme.dangerText
                onClicked: root.logout()
            }
        }
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: header.height / 2
        spacing: Theme.spacing
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Signed in"
            color: Theme.text
            font.pixelSize: Theme.font2xl
            font.weight: Font.Bold
        }
        Text {
            objectName: "shellUser"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.session.user.email ?? ""
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
    }

    AboutDialog {
        id: about
        objectName: "about"
        open: root.aboutOpen
        host: root.host
        onOpenChange: open => root.aboutOpen = open
    }
}
