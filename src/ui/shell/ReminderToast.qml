import QtQuick
import Kelora.Core
import Kelora.Controls

// A programme reminder inside the window while it has focus: what starts, with "Watch now" and
// "Dismiss". The desktop shows the same reminder as a notification.
Panel {
    id: toast

    objectName: "reminderToast"
    width: 360
    height: content.implicitHeight + 2 * Theme.spacingMd
    color: Theme.surfaceRaised
    visible: Reminders.toastVisible

    Column {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.spacingMd
        spacing: Theme.spacingSm

        Row {
            width: parent.width
            spacing: Theme.spacingSm
            Icon {
                width: 20
                height: 20
                name: "tv"
                color: Theme.highlightBorder
            }
            Label {
                width: parent.width - 20 - Theme.spacingSm
                text: Reminders.toastTitle
                color: Theme.text
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
        Label {
            width: parent.width
            text: Reminders.toastText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
            wrapMode: Text.Wrap
        }
        Row {
            spacing: Theme.spacingSm
            Button {
                objectName: "reminderWatch"
                text: "Watch now"
                size: "sm"
                onClicked: Reminders.watchToast()
            }
            Button {
                objectName: "reminderDismiss"
                text: "Dismiss"
                variant: "secondary"
                size: "sm"
                onClicked: Reminders.dismissToast()
            }
        }
    }
}
