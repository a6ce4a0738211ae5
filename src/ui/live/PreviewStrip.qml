import QtQuick
import Kelora.Controls
import Kelora.Player
import Kelora.Live

// The band above the guide: the small live player for the previewed channel (or a placeholder
// tile) beside the panel that describes the focused channel and what it shows now.
Rectangle {
    id: strip

    required property LiveScreenModel model

    signal closePreview()
    signal toggleFavorite()

    color: Theme.surface

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.borderWidth
        color: Theme.border
    }

    Item {
        id: playerBox
        width: strip.model.previewShown ? Math.round(strip.height * 16 / 9) : 224 + 2 * Theme.spacingMd
        height: strip.height - Theme.borderWidth

        Loader {
            objectName: "previewPlayerLoader"
            anchors.fill: parent
            active: strip.model.previewShown
            // A Loader cannot make a bound component on Qt 6.4: the linter cannot follow `strip`.
            // qmllint disable unqualified
            sourceComponent: LivePlayer {
                objectName: "previewPlayer"
                provider: strip.model.provider
                channelId: strip.model.previewChannel.id
                channelName: strip.model.previewChannel.name
                channelUrl: strip.model.previewChannel.url
                channelIcon: strip.model.previewChannel.streamIcon
                volume: strip.model.volume
                muted: strip.model.muted
                programmeTitle: strip.model.previewProgram.title ?? ""
                onClose: strip.closePreview()
            }
            // qmllint enable unqualified
        }

        // Stopping the preview is always in sight, not only after an error.
        Row {
            visible: strip.model.previewShown
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: Theme.spacingSm
            spacing: Theme.spacingXs
            Rectangle {
                objectName: "previewMuted"
                visible: strip.model.muted
                width: 28
                height: 28
                radius: Theme.radiusSmall
                color: Theme.backdrop
                Icon {
                    anchors.centerIn: parent
                    width: Theme.iconSizeSmall
                    height: Theme.iconSizeSmall
                    name: "volume-x"
                    color: Theme.text
                }
            }
            IconButton {
                objectName: "stopPreview"
                width: 28
                height: 28
                iconName: "stop"
                text: "Stop preview"
                tooltip: "Stop preview"
                iconColor: Theme.text
                onClicked: strip.closePreview()
            }
        }

        Rectangle {
            objectName: "previewPlaceholder"
            visible: !strip.model.previewShown
            anchors.centerIn: parent
            width: 224
            height: 128
            radius: Theme.radius
            color: Theme.surfaceRaised
            border.width: Theme.borderWidth
            border.color: Theme.border

            Icon {
                anchors.centerIn: parent
                width: 40
                height: 40
                name: "tv"
                color: Theme.textMuted
            }
            RemoteImage {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: Theme.spacingSm
                width: 40
                height: 40
                visible: strip.model.focusedLogo.length > 0
                address: strip.model.focusedLogo
                sourceSize.width: 80
                sourceSize.height: 80
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
        }
    }

    // The current-programme panel.
    Item {
        objectName: "currentEpgProgram"
        anchors.left: playerBox.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingLg

        Column {
            id: info
            anchors.left: parent.left
            anchors.right: side.left
            anchors.rightMargin: Theme.spacingLg
            spacing: Theme.spacingSm

            Row {
                width: parent.width
                spacing: Theme.spacingSm
                Label {
                    id: title
                    objectName: "panelTitle"
                    width: Math.min(implicitWidth, parent.width - star.width - parent.spacing)
                    anchors.verticalCenter: parent.verticalCenter
                    text: strip.model.panelTitle
                    color: Theme.text
                    font.pixelSize: Theme.font2xl
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                IconButton {
                    id: star
                    objectName: "panelFavorite"
                    anchors.verticalCenter: parent.verticalCenter
                    text: strip.model.focusedFavorite ? "Remove favorite" : "Add favorite"
                    iconName: strip.model.focusedFavorite ? "star-filled" : "star"
                    iconColor: strip.model.focusedFavorite ? Theme.favorite : Theme.textSecondary
                    enabled: strip.model.hasFocused
                    opacity: enabled ? 1 : 0.5
                    onClicked: strip.toggleFavorite()
                }
            }
            Row {
                visible: strip.model.hasFocused
                spacing: Theme.spacingSm
                Label {
                    objectName: "panelChannel"
                    text: strip.model.focusedName
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                    font.weight: Font.DemiBold
                }
                Label {
                    text: strip.model.focusedNumber
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSm
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: Theme.borderWidth
                    color: Theme.borderStrong
                }
                Label {
                    objectName: "panelDetail"
                    text: strip.model.panelDetail
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSm
                }
            }
            Label {
                objectName: "panelDescription"
                width: parent.width
                text: strip.model.panelDescription
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSm
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        Column {
            id: side
            anchors.right: parent.right
            width: Math.min(220, Math.max(providerText.implicitWidth, categoryText.implicitWidth))
            spacing: Theme.spacingXs
            Label {
                id: providerText
                objectName: "panelProvider"
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: strip.model.providerName
                color: Theme.text
                font.pixelSize: Theme.fontSm
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                id: categoryText
                objectName: "panelCategory"
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: strip.model.categoryText
                color: Theme.textMuted
                font.pixelSize: Theme.fontXs
                elide: Text.ElideRight
            }
        }
    }
}
