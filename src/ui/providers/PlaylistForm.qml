import QtQuick
import Kelora.Controls
import Kelora.Providers

// The add and edit form of a playlist, with the save's progress and error panels.
Item {
    id: form

    required property PlaylistsPageModel model
    property bool showLogout: false

    signal logout

    function focusName() {
        scroller.scrollTo(0);
        nameField.forceActiveFocus(Qt.OtherFocusReason);
    }

    readonly property bool xtream: model.type === "xstream"

    PageHeader {
        id: header
        title: form.model.editMode ? "Edit Playlist" : "Add Playlist"
        onBack: form.model.leave()

        Button {
            objectName: "formLogout"
            visible: form.showLogout
            text: "Logout"
            size: "sm"
            variant: "outline"
            textColor: Theme.dangerText
            onClicked: form.logout()
        }
    }

    ScrollPage {
        id: scroller
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: body.implicitHeight + 2 * Theme.spacingLg

        Column {
            id: body
            y: Theme.spacingLg
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(scroller.width - 2 * Theme.spacingLg, 640)
            spacing: Theme.spacingMd

            Panel {
                objectName: "whyPanel"
                visible: !form.model.editMode
                width: parent.width
                height: why.implicitHeight + 2 * Theme.spacingMd
                color: Theme.badgeFill
                border.color: Theme.badgeBorder

                Column {
                    id: why
                    anchors.fill: parent
                    anchors.margins: Theme.spacingMd
                    spacing: Theme.spacingSm
                    Label {
                        text: "Why you need a playlist"
                        color: Theme.text
                        font.pixelSize: Theme.fontBase
                        font.weight: Font.DemiBold
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: "A playlist is your TV provider connection. It gives the app channels, movies, series, "
                              + "and EPG data. Add your M3U URL or Xtream login here so the app can load your content."
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontSm
                    }
                    Repeater {
                        model: ["• M3U: paste playlist URL from provider.",
                            "• Xtream: enter server, username, and password.",
                            "• EPG: add XMLTV URL if provider gives one."]
                        Label {
                            required property string modelData
                            text: modelData
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontSm
                        }
                    }
                }
            }

            Rectangle {
                objectName: "saveError"
                visible: form.model.saveError.length > 0
                width: parent.width
                height: errorColumn.implicitHeight + 2 * Theme.spacingMd
                radius: Theme.radiusLarge
                color: Theme.errorFill
                border.width: Theme.borderWidth
                border.color: Theme.errorBorder
                Accessible.role: Accessible.AlertMessage
                Accessible.name: form.model.saveError

                Row {
                    anchors.fill: parent
                    anchors.margins: Theme.spacingMd
                    spacing: Theme.spacing
                    Icon {
                        width: Theme.iconSize
                        height: Theme.iconSize
                        name: "alert"
                        color: Theme.errorText
                    }
                    Column {
                        id: errorColumn
                        width: parent.width - Theme.iconSize - parent.spacing
                        spacing: Theme.spacingXs
                        Label {
                            text: "Couldn’t save playlist"
                            color: Theme.errorText
                            font.pixelSize: Theme.fontSm
                            font.weight: Font.DemiBold
                        }
                        Label {
                            objectName: "saveErrorMessage"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: form.model.saveError
                            color: Theme.text
                            font.pixelSize: Theme.fontSm
                        }
                        Label {
                            text: "Fix issue, then hit Save again."
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontXs
                        }
                    }
                }
            }

            FieldLabel {
                text: "Name"
            }
            TextField {
                id: nameField
                objectName: "nameField"
                width: parent.width
                label: "Name"
                placeholderText: "My Playlist"
                text: form.model.name
                onTextEdited: form.model.name = text
                onAccepted: form.model.save() // Enter saves from any field
            }

            FieldLabel {
                text: "Type"
            }
            Row {
                spacing: Theme.spacingSm
                Button {
                    objectName: "typeM3u"
                    text: "M3U URL"
                    variant: form.xtream ? "outline" : "default"
                    onClicked: form.model.type = "m3u"
                }
                Button {
                    objectName: "typeXtream"
                    text: "Xtream Codes"
                    variant: form.xtream ? "default" : "outline"
                    onClicked: form.model.type = "xstream"
                }
            }

            FieldLabel {
                text: form.xtream ? "Server URL" : "M3U URL (.m3u8)"
            }
            TextField {
                objectName: "urlField"
                width: parent.width
                label: form.xtream ? "Server URL" : "M3U URL (.m3u8)"
                placeholderText: form.xtream ? "http://provider.example.com:8080"
                                             : "http://provider.example.com/playlist.m3u8"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                text: form.model.url
                onTextEdited: form.model.url = text
                onAccepted: form.model.save() // Enter saves from any field
            }

            FieldLabel {
                visible: form.xtream
                text: "Username"
            }
            TextField {
                objectName: "usernameField"
                visible: form.xtream
                width: parent.width
                label: "Username"
                placeholderText: "Username"
                inputMethodHints: Qt.ImhNoAutoUppercase
                text: form.model.username
                onTextEdited: form.model.username = text
                onAccepted: form.model.save() // Enter saves from any field
            }
            FieldLabel {
                visible: form.xtream
                text: "Password"
            }
            Item {
                visible: form.xtream
                width: parent.width
                height: passwordField.height
                TextField {
                    id: passwordField
                    objectName: "passwordField"
                    width: parent.width - showPassword.width - Theme.spacingSm
                    label: "Password"
                    placeholderText: "Password"
                    echoMode: form.model.passwordShown ? TextInput.Normal : TextInput.Password
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                    text: form.model.password
                    onTextEdited: form.model.password = text
                    onAccepted: form.model.save() // Enter saves from any field
                }
                IconButton {
                    id: showPassword
                    objectName: "showPassword"
                    anchors.right: parent.right
                    text: form.model.passwordShown ? "Hide password" : "Show password"
                    tooltip: text
                    iconName: form.model.passwordShown ? "eye-off" : "eye"
                    onClicked: form.model.passwordShown = !form.model.passwordShown
                }
            }

            FieldLabel {
                visible: !form.xtream
                text: "EPG URL (XMLTV) — optional"
            }
            TextField {
                objectName: "epgField"
                visible: !form.xtream
                width: parent.width
                label: "EPG URL (XMLTV)"
                placeholderText: "http://provider.example.com/epg.xml"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                text: form.model.epgUrl
                onTextEdited: form.model.epgUrl = text
                onAccepted: form.model.save() // Enter saves from any field
            }
            Label {
                visible: !form.xtream
                text: "Link to an XMLTV guide file. Leave empty for no EPG."
                color: Theme.textMuted
                font.pixelSize: Theme.fontXs
            }

            Rectangle {
                objectName: "saveProgress"
                visible: form.model.saving
                width: parent.width
                height: progressColumn.implicitHeight + 2 * Theme.spacingMd
                radius: Theme.radiusLarge
                color: Theme.surfaceRaised
                border.width: Theme.borderWidth
                border.color: Theme.highlightBorder

                Column {
                    id: progressColumn
                    anchors.fill: parent
                    anchors.margins: Theme.spacingMd
                    spacing: Theme.spacingXs
                    Row {
                        spacing: Theme.spacing
                        Rectangle {
                            objectName: "stageBadge"
                            anchors.verticalCenter: parent.verticalCenter
                            width: badgeText.implicitWidth + 2 * Theme.spacingSm
                            height: badgeText.implicitHeight + Theme.spacingXs
                            radius: Theme.radiusPill
                            color: Theme.badgeFill
                            border.width: Theme.borderWidth
                            border.color: Theme.badgeBorder
                            Label {
                                id: badgeText
                                anchors.centerIn: parent
                                text: form.model.stageBadge
                                color: Theme.badgeText
                                font.pixelSize: Theme.fontXs
                                font.weight: Font.DemiBold
                            }
                        }
                        SpinningIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Theme.iconSizeSmall
                            height: Theme.iconSizeSmall
                            name: "refresh"
                            color: Theme.link
                            spinning: form.model.saving
                        }
                        Label {
                            objectName: "stageText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: form.model.stageText.length > 0 ? form.model.stageText : "Working…"
                            color: Theme.text
                            font.pixelSize: Theme.fontSm
                            font.weight: Font.DemiBold
                        }
                    }
                    Label {
                        objectName: "stageLine"
                        visible: text.length > 0
                        text: form.model.stageLine
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontXs
                    }
                }
            }

            Row {
                anchors.right: parent.right
                spacing: Theme.spacing
                Button {
                    objectName: "cancelForm"
                    text: "Cancel"
                    variant: "outline"
                    enabled: !form.model.saving
                    onClicked: form.model.leave()
                }
                Button {
                    objectName: "savePlaylist"
                    text: form.model.saving ? "Saving…" : form.model.editMode ? "Save Changes" : "Add Playlist"
                    iconName: form.model.saving ? "refresh" : ""
                    iconSpinning: form.model.saving
                    enabled: !form.model.saving
                    onClicked: form.model.save()
                }
            }

            Item {
                visible: form.model.editMode
                width: parent.width
                height: Theme.spacingMd
            }
            Button {
                objectName: "deletePlaylist"
                visible: form.model.editMode
                text: "Delete Playlist"
                variant: "outline"
                textColor: Theme.dangerText
                iconName: "trash"
                enabled: !form.model.saving
                onClicked: form.model.requestDelete()
            }
        }
    }
}
