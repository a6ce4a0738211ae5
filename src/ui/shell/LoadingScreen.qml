import QtQuick
import Kelora.Controls

// A full-window waiting screen. With branding: a card with the large logo, the application name
// and its version, and below it a pulsing dot beside the message. Without: only the dot and the
// message, in a rounded pill.
AppBackground {
    id: root

    property string message: "Loading..."
    property bool showBranding: true

    Column {
        anchors.centerIn: parent
        spacing: Theme.spacingLg

        Panel {
            visible: root.showBranding
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(320, brand.implicitWidth + 2 * Theme.spacingXxl)
            height: brand.implicitHeight + 2 * Theme.spacingXl

            Column {
                id: brand
                anchors.centerIn: parent
                spacing: Theme.spacing

                Logo {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: "large"
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppInfo.name
                    color: Theme.text
                    font.pixelSize: Theme.fontXl
                    font.weight: Font.Bold
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Version " + AppInfo.version
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSm
                }
            }
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: status.implicitWidth + 2 * Theme.spacingMd
            height: status.implicitHeight + 2 * Theme.spacingSm
            radius: height / 2
            color: root.showBranding ? Theme.transparent : Theme.surface
            border.width: root.showBranding ? 0 : Theme.borderWidth
            border.color: Theme.border

            Row {
                id: status
                anchors.centerIn: parent
                spacing: Theme.spacingSm

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.focusRing
                    SequentialAnimation on opacity {
                        running: root.visible
                        loops: Animation.Infinite
                        NumberAnimation { from: 1; to: 0.25; duration: Theme.durationPulse / 2; easing.type: Easing.InOutQuad }
                        NumberAnimation { from: 0.25; to: 1; duration: Theme.durationPulse / 2; easing.type: Easing.InOutQuad }
                    }
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.message
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                }
            }
        }
    }
}
