pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Controls
import Kelora.Shell

// Name, version, platform and build kind of the running program, in a dialog. The holder owns
// `open`; the dialog reports every wish to close through `openChange(false)`.
Item {
    id: root

    property bool open: false
    property HostBridge host: null
    readonly property alias dialog: dialog

    signal openChange(bool open)

    AboutViewModel {
        id: vm
        host: root.host
    }

    DialogContent {
        id: dialog
        objectName: "aboutDialog"
        title: "About"
        visible: root.open
        onClosed: {
            if (root.open)
                root.openChange(false);
        }

        DialogHeader {
            Row {
                spacing: Theme.spacingSm
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    radius: 10
                    color: Theme.transparent
                    border.width: 2
                    border.color: Theme.link
                    Accessible.ignored: true
                    Label {
                        anchors.centerIn: parent
                        text: "i"
                        color: Theme.link
                        font.pixelSize: Theme.fontXs
                        font.weight: Font.Bold
                    }
                }
                DialogTitle {
                    width: implicitWidth
                    text: "About"
                }
            }
            DialogDescription {
                text: "App details and runtime info."
            }
        }

        Column {
            width: parent.width
            spacing: 0
            Repeater {
                model: [
                    { label: "App", value: vm.appName },
                    { label: "Version", value: vm.versionText },
                    { label: "Platform", value: vm.platform },
                    { label: "Build", value: vm.build }
                ]
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    width: parent.width
                    height: Math.max(label.implicitHeight, value.implicitHeight) + 2 * Theme.spacing
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + ": " + modelData.value

                    Rectangle {
                        visible: row.index > 0
                        width: parent.width
                        height: 1
                        color: Theme.border
                    }
                    Label {
                        id: label
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.label
                        color: Theme.textMuted
                        font.pixelSize: Theme.fontSm
                    }
                    Label {
                        id: value
                        objectName: "about" + row.modelData.label
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - label.implicitWidth - Theme.spacingLg)
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.Wrap
                        text: row.modelData.value
                        color: Theme.text
                        font.pixelSize: Theme.fontSm
                        font.weight: Font.Medium
                    }
                }
            }
        }

        // The keys, for a keyboard or a remote.
        Label {
            topPadding: Theme.spacingMd
            text: "Keys"
            color: Theme.text
            font.pixelSize: Theme.fontSm
            font.weight: Font.DemiBold
        }
        // Scrolls; while more keys follow below, the list fades out at its foot.
        ScrollPage {
            id: keysPage
            objectName: "aboutKeys"
            width: parent.width
            height: Math.min(keyColumn.implicitHeight, 260)
            contentHeight: keyColumn.implicitHeight
            Column {
                id: keyColumn
                width: parent.width - Theme.spacingMd // room for the scroll bar
                Repeater {
                    model: vm.keys
                    delegate: Item {
                        id: keyRow
                        required property keyHelp modelData
                        required property int index
                        // The first line of a group ("Guide", "Playing", "Everywhere") names it.
                        readonly property bool first: index === 0 || vm.keys[index - 1].where !== modelData.where
                        width: keyColumn.width
                        height: group.height + Math.max(keys.implicitHeight, action.implicitHeight) + Theme.spacingXs
                        Label {
                            id: group
                            height: keyRow.first ? implicitHeight + Theme.spacingXs : 0
                            visible: keyRow.first
                            topPadding: keyRow.index > 0 ? Theme.spacingSm : 0
                            text: keyRow.modelData.where
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontXs
                            font.weight: Font.DemiBold
                        }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.keys + ": " + modelData.action
                        Label {
                            id: keys
                            y: group.height
                            width: parent.width * 0.4
                            wrapMode: Text.Wrap
                            text: keyRow.modelData.keys
                            color: Theme.text
                            font.pixelSize: Theme.fontXs
                            font.weight: Font.DemiBold
                        }
                        Label {
                            id: action
                            y: group.height
                            x: parent.width * 0.4 + Theme.spacingSm
                            width: parent.width - x
                            wrapMode: Text.Wrap
                            text: keyRow.modelData.action
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontXs
                        }
                    }
                }
            }
            Rectangle {
                parent: keysPage
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: Theme.spacingLg * 2
                visible: keysPage.contentY + keysPage.height < keysPage.contentHeight - 1
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Theme.transparent }
                    GradientStop { position: 1.0; color: Theme.surface }
                }
            }
        }
    }
}
