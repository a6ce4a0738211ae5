import QtQuick
import Kelora.Core
import Kelora.Controls
import Kelora.Providers

// The installations signed in to the account: rename one, or remove it after an inline
// confirmation. "← Back to EPG" ends the keyboard list.
FocusScope {
    id: page

    property SessionController session
    readonly property DevicesPageModel model: pageModel

    signal back

    DevicesPageModel {
        id: pageModel
        objectName: "devicesModel"
        session: page.session
        onBackRequested: page.back()
        onHighlightChanged: page.focusHighlighted()
        onLoadingChanged: {
            if (!loading)
                Qt.callLater(page.focusHighlighted); // qmllint disable type
        }
        onViewChanged: {
            if (view === "edit")
                nameField.forceActiveFocus(Qt.OtherFocusReason);
            else
                Qt.callLater(page.focusHighlighted); // qmllint disable type
        }
        Component.onCompleted: load()
    }

    function focusHighlighted() {
        if (pageModel.view !== "list" || pageModel.loading)
            return;
        const i = pageModel.highlight;
        if (i >= pageModel.devices.count) {
            deviceList.positionViewAtEnd();
            if (deviceList.footerItem)
                deviceList.footerItem.forceActiveFocus(Qt.TabFocusReason);
            return;
        }
        deviceList.positionViewAtIndex(i, ListView.Contain);
        const row = deviceList.itemAtIndex(i);
        if (row)
            row.renameControl.forceActiveFocus(Qt.TabFocusReason); // qmllint disable type
    }

    // The list's keys; in the rename view Escape, from the field too, returns to the list.
    KeyListener {
        ignoreTextFields: pageModel.view === "list"
        onPressed: event => {
            if (pageModel.handleKey(event.name))
                event.accepted = true;
        }
    }

    // ---- The list

    Item {
        anchors.fill: parent
        visible: pageModel.view === "list"

        PageHeader {
            id: header
            title: "Devices (" + pageModel.devices.count + ")"
            iconName: "monitor"
            onBack: page.back()
        }

        Column {
            id: top
            anchors.top: header.bottom
            anchors.topMargin: Theme.spacingLg
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 2 * Theme.spacingLg, 720)
            spacing: Theme.spacingMd

            Rectangle {
                objectName: "devicesError"
                visible: pageModel.pageError.length > 0
                width: parent.width
                height: Math.max(errorText.implicitHeight, dismiss.height) + 2 * Theme.spacingSm
                radius: Theme.radius
                color: Theme.errorFill
                border.width: Theme.borderWidth
                border.color: Theme.errorBorder
                Label {
                    id: errorText
                    anchors.left: parent.left
                    anchors.right: dismiss.left
                    anchors.margins: Theme.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    text: pageModel.pageError
                    color: Theme.errorText
                    font.pixelSize: Theme.fontSm
                }
                Button {
                    id: dismiss
                    objectName: "dismissError"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spacingSm
                    anchors.verticalCenter: parent.verticalCenter
                    size: "sm"
                    variant: "ghost"
                    text: "Dismiss"
                    onClicked: pageModel.pageError = ""
                }
            }

            Label {
                visible: pageModel.loading
                text: "Loading devices…"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }

            Column {
                objectName: "noDevices"
                visible: !pageModel.loading && pageModel.devices.count === 0
                spacing: Theme.spacingSm
                Label {
                    text: "No paired devices"
                    color: Theme.text
                    font.pixelSize: Theme.fontLg
                }
                Label {
                    text: "Open the app on your Android TV and scan the QR code to pair."
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                }
            }
        }

        ListView {
            id: deviceList
            objectName: "deviceRows"
            anchors.top: top.bottom
            anchors.topMargin: top.height > 0 ? Theme.spacingMd : 0
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: top.width
            visible: !pageModel.loading
            clip: true
            spacing: Theme.spacingSm
            boundsBehavior: Flickable.StopAtBounds
            model: pageModel.devices

            // Qt 6.4 cannot create bound components as a list's header or footer or as a Loader's
            // item, so this file is not bound, and the linter cannot follow the page's ids into the
            // delegate and the footer.
            // qmllint disable unqualified
            delegate: Rectangle {
                id: row

                required property int index
                required property string recordId
                required property string deviceName
                required property string paired
                required property bool thisDevice
                readonly property Item renameControl: renameButton
                readonly property bool confirming: pageModel.deleteTarget === recordId

                objectName: "deviceRow:" + recordId
                width: ListView.view.width
                height: 68
                radius: Theme.radiusLarge
                color: Theme.surface
                border.width: pageModel.highlight === index ? 2 : Theme.borderWidth
                border.color: pageModel.highlight === index ? Theme.highlightBorder : Theme.border

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.spacingMd
                    anchors.right: buttons.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacing
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.iconSize
                        height: Theme.iconSize
                        name: "monitor"
                        color: Theme.textSecondary
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - Theme.iconSize - parent.spacing
                        Row {
                            spacing: Theme.spacingSm
                            Label {
                                text: row.deviceName
                                color: Theme.text
                                font.pixelSize: Theme.fontBase
                                font.weight: Font.DemiBold
                            }
                            Rectangle {
                                objectName: "thisDevice"
                                visible: row.thisDevice
                                anchors.verticalCenter: parent.verticalCenter
                                width: thisLabel.implicitWidth + 2 * Theme.spacingSm
                                height: thisLabel.implicitHeight + 2
                                radius: Theme.radiusPill
                                color: Theme.badgeFill
                                border.width: Theme.borderWidth
                                border.color: Theme.badgeBorder
                                Label {
                                    id: thisLabel
                                    anchors.centerIn: parent
                                    text: "This device"
                                    color: Theme.badgeText
                                    font.pixelSize: Theme.fontXs
                                }
                            }
                        }
                        Label {
                            width: parent.width
                            text: row.paired
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontXs
                            elide: Text.ElideMiddle
                        }
                    }
                }

                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacingXs

                    IconButton {
                        id: renameButton
                        objectName: "renameDevice"
                        visible: !row.confirming
                        text: "Rename"
                        tooltip: text
                        iconName: "pencil"
                        onClicked: pageModel.openRename(row.recordId)
                    }
                    IconButton {
                        objectName: "deleteDevice"
                        visible: !row.confirming
                        text: "Delete"
                        tooltip: text
                        iconName: "trash"
                        iconColor: Theme.dangerText
                        onClicked: pageModel.requestDelete(row.recordId)
                    }
                    Label {
                        visible: row.confirming
                        anchors.verticalCenter: parent.verticalCenter
                        rightPadding: Theme.spacingXs
                        text: "Delete?"
                        color: Theme.dangerText
                        font.pixelSize: Theme.fontSm
                    }
                    Button {
                        objectName: "confirmDeleteDevice"
                        visible: row.confirming
                        size: "sm"
                        variant: "destructive"
                        text: pageModel.deleting ? "..." : "Confirm"
                        enabled: !pageModel.deleting
                        onClicked: pageModel.confirmDelete()
                    }
                    Button {
                        objectName: "cancelDeleteDevice"
                        visible: row.confirming
                        size: "sm"
                        variant: "outline"
                        text: "Cancel"
                        onClicked: pageModel.cancelDelete()
                    }
                }
            }

            // A focus scope, so that focusing the footer focuses its button.
            footer: FocusScope {
                width: ListView.view.width
                height: backToEpg.height + 2 * Theme.spacingMd
                Button {
                    id: backToEpg
                    objectName: "backToEpg"
                    focus: true
                    y: Theme.spacingMd
                    text: "← Back to EPG"
                    variant: "outline"
                    onClicked: page.back()
                    Rectangle {
                        anchors.fill: parent
                        z: -1
                        visible: pageModel.highlight === pageModel.devices.count
                        radius: Theme.radius
                        color: Theme.transparent
                        border.width: 2
                        border.color: Theme.highlightBorder
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // ---- Rename

    Item {
        anchors.fill: parent
        visible: pageModel.view === "edit"

        PageHeader {
            id: editHeader
            title: "Edit Device"
            onBack: pageModel.cancelRename()
        }

        Panel {
            anchors.top: editHeader.bottom
            anchors.topMargin: Theme.spacingLg
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 2 * Theme.spacingLg, 560)
            height: editColumn.implicitHeight + 2 * Theme.spacingLg

            Column {
                id: editColumn
                anchors.fill: parent
                anchors.margins: Theme.spacingLg
                spacing: Theme.spacingMd

                FieldLabel {
                    text: "Device ID"
                }
                Label {
                    objectName: "editDeviceId"
                    text: pageModel.editing.device_id || "" // qmllint disable type
                    color: Theme.text
                    font.pixelSize: Theme.fontSm
                    font.family: "monospace"
                }
                FieldLabel {
                    text: "Device Name"
                }
                TextField {
                    id: nameField
                    objectName: "deviceNameField"
                    width: parent.width
                    label: "Device Name"
                    maximumLength: 100
                    selectOnFocus: true
                    text: pageModel.nameField
                    onTextEdited: pageModel.nameField = text
                    Keys.onReturnPressed: pageModel.saveRename()
                    Keys.onEnterPressed: pageModel.saveRename()
                }
                Label {
                    objectName: "editError"
                    visible: text.length > 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: pageModel.editError
                    color: Theme.dangerText
                    font.pixelSize: Theme.fontSm
                }
                Row {
                    spacing: Theme.spacing
                    Button {
                        objectName: "saveDevice"
                        text: pageModel.saving ? "Saving..." : "Save"
                        enabled: pageModel.canSave
                        onClicked: pageModel.saveRename()
                    }
                    Button {
                        objectName: "cancelRename"
                        text: "Cancel"
                        variant: "outline"
                        onClicked: pageModel.cancelRename()
                    }
                }
            }
        }
    }
}
