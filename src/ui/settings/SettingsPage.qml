pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Core
import Kelora.Controls
import Kelora.Settings
import Kelora.Recording

// The settings page in the main frame: account, stream proxy, playback and storage, one card each.
// Tab walks through every control; the arrow and Page keys scroll.
Item {
    id: page

    // The SessionController of the signed-in user.
    property SessionController session
    signal signOut

    readonly property SettingsViewModel viewModel: vm

    SettingsViewModel {
        id: vm
        settings: Settings
        session: page.session
        Component.onCompleted: {
            loadProxy();
            refreshStorage();
        }
    }

    component Note: Label {
        width: parent ? parent.width : 0
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSm
        wrapMode: Text.Wrap
    }
    component FieldLabel: Label {
        color: Theme.textSecondary
        font.pixelSize: Theme.fontXs
        font.weight: Font.DemiBold
    }

    ScrollPage {
        id: scroller
        objectName: "settingsScroll"
        anchors.fill: parent
        focus: true
        contentHeight: sections.implicitHeight + 2 * Theme.spacingXl

        Column {
            id: sections
            x: Math.max(Theme.spacingLg, (scroller.width - width) / 2)
            y: Theme.spacingXl
            width: Math.min(scroller.width - 2 * Theme.spacingLg, 760)
            spacing: Theme.spacingLg

            Label {
                objectName: "pageTitle"
                text: "Settings"
                color: Theme.text
                font.pixelSize: Theme.font2xl
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            MessageBox {
                objectName: "credentialStoreMissing"
                width: parent.width
                text: vm.credentialStoreMessage
            }

            SettingsSection {
                objectName: "accountSection"
                width: parent.width
                title: "Account"

                Note {
                    objectName: "accountEmail"
                    text: vm.email.length > 0 ? "Signed in as " + vm.email : "Not signed in"
                    color: Theme.text
                }
                Note {
                    objectName: "serverInUse"
                    text: "Account server: " + vm.serverInUse + "\n" + vm.serverSource
                }
                FieldLabel { text: "Account server address (empty: the built-in default)" }
                Row {
                    width: parent.width
                    spacing: Theme.spacingSm
                    TextField {
                        id: serverField
                        objectName: "serverField"
                        width: parent.width - saveServer.width - parent.spacing
                        label: "Account server address"
                        placeholderText: "http://127.0.0.1:8090"
                        text: vm.serverField
                        onTextEdited: vm.serverField = text
                        onAccepted: vm.saveServer()
                    }
                    Button {
                        id: saveServer
                        objectName: "saveServer"
                        text: "Save address"
                        variant: "outline"
                        onClicked: vm.saveServer()
                    }
                }
                MessageBox {
                    objectName: "serverMessage"
                    width: parent.width
                    kind: vm.serverError ? "error" : "success"
                    text: vm.serverMessage
                }
                Button {
                    objectName: "signOut"
                    text: "Sign out"
                    variant: "outline"
                    textColor: Theme.dangerText
                    onClicked: page.signOut()
                }
            }

            SettingsSection {
                objectName: "proxySection"
                width: parent.width
                title: "Stream proxy"
                description: "When set, plain-HTTP streams and provider requests go through this proxy. "
                             + "The password is kept in the system's credential store, never in a file."

                FieldLabel { text: "Address" }
                TextField {
                    objectName: "proxyUrl"
                    width: parent.width
                    label: "Proxy address"
                    placeholderText: "http://proxy.example:8080"
                    text: vm.proxyUrl
                    onTextEdited: vm.proxyUrl = text
                }
                FieldLabel { text: "User name" }
                TextField {
                    objectName: "proxyUsername"
                    width: parent.width
                    label: "Proxy user name"
                    text: vm.proxyUsername
                    onTextEdited: vm.proxyUsername = text
                }
                FieldLabel { text: "Password" }
                Row {
                    width: parent.width
                    spacing: Theme.spacingSm
                    TextField {
                        id: proxyPassword
                        objectName: "proxyPassword"
                        property bool shown: false
                        width: parent.width - showPassword.width - parent.spacing
                        label: "Proxy password"
                        echoMode: shown ? TextInput.Normal : TextInput.Password
                        text: vm.proxyPassword
                        onTextEdited: vm.proxyPassword = text
                    }
                    Button {
                        id: showPassword
                        objectName: "showProxyPassword"
                        width: 80
                        text: proxyPassword.shown ? "Hide" : "Show"
                        variant: "ghost"
                        Accessible.name: proxyPassword.shown ? "Hide password" : "Show password"
                        onClicked: proxyPassword.shown = !proxyPassword.shown
                    }
                }
                Row {
                    spacing: Theme.spacingSm
                    Button {
                        objectName: "testProxy"
                        text: vm.proxyBusy ? "Working..." : "Test"
                        variant: "outline"
                        enabled: !vm.proxyBusy
                        onClicked: vm.testProxy()
                    }
                    Button {
                        objectName: "saveProxy"
                        text: "Save"
                        enabled: !vm.proxyBusy
                        onClicked: vm.saveProxy()
                    }
                    Button {
                        objectName: "removeProxy"
                        text: "Remove"
                        variant: "outline"
                        textColor: Theme.dangerText
                        enabled: !vm.proxyBusy && vm.proxyStored
                        onClicked: vm.removeProxy()
                    }
                }
                MessageBox {
                    objectName: "proxyMessage"
                    width: parent.width
                    kind: vm.proxyError ? "error" : "success"
                    text: vm.proxyMessage
                }
            }

            SettingsSection {
                objectName: "playbackSection"
                width: parent.width
                title: "Playback"
                description: "Changes apply to the next channel or video you open."

                FieldLabel { text: "Engine for live channels" }
                Row {
                    spacing: Theme.spacingSm
                    Repeater {
                        model: vm.engines
                        Button {
                            required property var modelData
                            objectName: "engine:" + modelData.value
                            text: modelData.label
                            variant: vm.engine === modelData.value ? "default" : "outline"
                            Accessible.checkable: true
                            Accessible.checked: vm.engine === modelData.value
                            onClicked: vm.engine = modelData.value
                        }
                    }
                }
                Switch {
                    objectName: "hardwareDecoding"
                    width: parent.width
                    text: "Hardware decoding"
                    checked: vm.hardwareDecoding
                    onToggled: vm.hardwareDecoding = checked
                }
            }

            TimeShiftSection {
                objectName: "timeShiftSection"
                width: parent.width
            }

            SettingsSection {
                objectName: "remindersSection"
                width: parent.width
                title: "Reminders"
                description: "Set a reminder from a programme's menu in the guide or from search. It shows as a "
                             + "desktop notification, and in the window while it has focus."

                FieldLabel { text: "Remind me before a programme starts" }
                Row {
                    spacing: Theme.spacingSm
                    Repeater {
                        model: Reminders.leadChoices
                        Button {
                            required property int modelData
                            objectName: "lead:" + modelData
                            text: modelData === 0 ? "At the start" : modelData + " min"
                            size: "sm"
                            variant: Reminders.leadMinutes === modelData ? "default" : "outline"
                            Accessible.checkable: true
                            Accessible.checked: Reminders.leadMinutes === modelData
                            onClicked: Reminders.leadMinutes = modelData
                        }
                    }
                }
                Note {
                    objectName: "noReminders"
                    visible: Reminders.count === 0
                    text: "No reminders set."
                }
                Repeater {
                    model: Reminders.list
                    Item {
                        id: reminderRow
                        required property string reminderKey
                        required property string title
                        required property string channelName
                        required property string when
                        objectName: "reminder:" + reminderKey
                        width: parent ? parent.width : 0
                        height: cancelReminder.height
                        Label {
                            anchors.left: parent.left
                            anchors.right: cancelReminder.left
                            anchors.rightMargin: Theme.spacingSm
                            anchors.verticalCenter: parent.verticalCenter
                            text: reminderRow.title + "  ·  " + reminderRow.channelName + "  ·  " + reminderRow.when
                            color: Theme.text
                            font.pixelSize: Theme.fontSm
                            elide: Text.ElideRight
                        }
                        Button {
                            id: cancelReminder
                            objectName: "cancelReminder"
                            anchors.right: parent.right
                            text: "Cancel"
                            size: "sm"
                            variant: "outline"
                            onClicked: Reminders.cancel(reminderRow.reminderKey)
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "recordingsSection"
                width: parent.width
                title: "Recordings"
                description: "Record a channel from the full-screen player or the channel menu; plan a future "
                             + "programme from its menu in the guide. Recordings go to the downloads folder and "
                             + "planned ones start only while the app is running."

                RecordingSettings {}
            }

            SettingsSection {
                objectName: "storageSection"
                width: parent.width
                title: "Storage"
                description: "Catalogues and guides are kept on this computer so that pages open at once. "
                             + "A cleared catalogue is fetched again the next time its provider loads."

                Note {
                    objectName: "storageUsage"
                    text: vm.storageBusy && vm.storageText.length === 0 ? "Measuring..." : vm.storageText
                    color: Theme.text
                }
                Note {
                    visible: storageList.count === 0 && !vm.storageBusy
                    text: "No provider is cached yet."
                }
                ListView {
                    id: storageList
                    objectName: "storageList"
                    width: parent.width
                    height: contentHeight
                    interactive: false
                    spacing: Theme.spacingSm
                    model: vm.storageProviders
                    delegate: Rectangle {
                        required property string playlistId
                        required property string name
                        required property string sizeText
                        width: storageList.width
                        height: Theme.buttonHeight + Theme.spacingSm
                        radius: Theme.radius
                        color: Theme.surfaceRaised
                        Label {
                            anchors.left: parent.left
                            anchors.leftMargin: Theme.spacing
                            anchors.right: clear.left
                            anchors.rightMargin: Theme.spacing
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.name + "  \u00b7  " + parent.sizeText
                            color: Theme.text
                            font.pixelSize: Theme.fontSm
                            elide: Text.ElideRight
                        }
                        Button {
                            id: clear
                            objectName: "clearCache:" + parent.playlistId
                            anchors.right: parent.right
                            anchors.rightMargin: Theme.spacingXs
                            anchors.verticalCenter: parent.verticalCenter
                            size: "sm"
                            variant: "outline"
                            text: "Clear cached catalogue"
                            Accessible.name: "Clear cached catalogue of " + parent.name
                            enabled: !vm.storageBusy
                            onClicked: vm.clearProviderCache(parent.playlistId)
                        }
                    }
                }
                MessageBox {
                    objectName: "storageMessage"
                    width: parent.width
                    kind: "success"
                    text: vm.storageMessage
                }
                Row {
                    spacing: Theme.spacingSm
                    Button {
                        objectName: "measureStorage"
                        text: "Measure again"
                        variant: "outline"
                        enabled: !vm.storageBusy
                        onClicked: vm.refreshStorage()
                    }
                    Button {
                        objectName: "clearImageCache"
                        text: "Clear image cache"
                        variant: "outline"
                        enabled: !vm.storageBusy
                        onClicked: vm.clearImageCache()
                    }
                }
            }
        }
    }
}
