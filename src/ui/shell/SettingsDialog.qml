import QtQuick
import Kelora.Controls

// What the Settings entry opens until the settings screen exists: a note on what it will hold.
// The holder owns `open`; every wish to close is reported through `openChange(false)`.
Item {
    id: root

    property bool open: false
    readonly property alias dialog: dialog

    signal openChange(bool open)

    DialogContent {
        id: dialog
        objectName: "settingsDialog"
        title: "Settings"
        visible: root.open
        onClosed: {
            if (root.open)
                root.openChange(false);
        }

        DialogHeader {
            DialogTitle {
                text: "Settings"
            }
            DialogDescription {
                text: "The stream proxy and the playback engine will be set here. Everything else "
                      + "you choose already follows your account."
            }
        }
        Button {
            objectName: "settingsClose"
            anchors.right: parent.right
            text: "OK"
            onClicked: dialog.close()
        }
    }
}
