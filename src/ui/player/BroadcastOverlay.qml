pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Controls
import Kelora.Player
import Kelora.Recording

// The broadcast overlay: the live player over the whole window with a fading information card and
// the recent-channels panel.
FocusScope {
    id: root

    property var provider: ({})
    property string channelId
    property string channelName
    property string channelUrl
    property string channelIcon
    property alias currentProgram: overlay.currentProgram
    property alias history: overlay.history
    property int volume: 100
    property bool muted: false
    readonly property alias model: overlay
    // Whether this overlay put the window into full screen (F, F11 or a double click), so that
    // leaving the overlay puts it back.
    property bool windowFullScreen: false

    function toggleWindowFullScreen() {
        const w = root.Window.window;
        if (!w)
            return;
        root.windowFullScreen = w.visibility !== Window.FullScreen;
        w.visibility = root.windowFullScreen ? Window.FullScreen : Window.Windowed;
    }
    Component.onDestruction: {
        if (root.windowFullScreen && root.Window.window)
            root.Window.window.visibility = Window.Windowed;
    }

    signal backToBar()
    signal historySelect(string channelId)
    signal clearHistory()

    anchors.fill: parent
    focus: true

    BroadcastOverlayModel {
        id: overlay
        channelId: root.channelId
        channelName: root.channelName
        channelIcon: root.channelIcon
        onBackToBarRequested: root.backToBar()
        onHistorySelected: id => root.historySelect(id)
        onClearHistoryRequested: root.clearHistory()
    }

    KeyListener {
        ahead: true
        onPressed: event => {
            if (event.key === Qt.Key_F || event.key === Qt.Key_F11) {
                overlay.activity();
                root.toggleWindowFullScreen();
                event.accepted = true;
                return;
            }
            // The overlay's own keys first, then pause, step and go live.
            event.accepted = overlay.handleKey(event.key) || player.model.timeShift.handleKey(event.key);
        }
    }

    LivePlayer {
        id: player
        objectName: "overlayPlayer"
        anchors.fill: parent
        fullscreen: true
        fillsWindow: true
        provider: root.provider
        channelId: root.channelId
        channelName: root.channelName
        channelUrl: root.channelUrl
        channelIcon: root.channelIcon
        volume: root.volume
        muted: root.muted
        // A programme record is a map: the linter does not know its keys.
        // qmllint disable type
        programmeTitle: overlay.currentProgram.title ?? ""
        // qmllint enable type
        onClose: root.backToBar()
        onStreamStatsChange: stats => overlay.updateStats(stats)
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPositionChanged: overlay.activity()
        onPressed: mouse => {
            overlay.activity();
            mouse.accepted = false;
        }
    }
    // A double click anywhere toggles the window's full screen; single clicks still reach the
    // controls underneath.
    TapHandler {
        onDoubleTapped: root.toggleWindowFullScreen()
    }

    Panel {
        id: card
        objectName: "overlayCard"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingLg
        height: cardContent.implicitHeight + 2 * Theme.spacingMd
        color: Theme.backdrop
        opacity: overlay.cardVisible ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.durationCardFade } }

        Row {
            id: cardContent
            anchors.fill: parent
            anchors.margins: Theme.spacingMd
            spacing: Theme.spacingMd

            RemoteImage {
                width: 64
                height: 64
                visible: root.channelIcon.length > 0
                address: root.channelIcon
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }

            Column {
                width: parent.width - 64 - badges.width - buttons.width - 3 * Theme.spacingMd
                spacing: Theme.spacingXs

                Row {
                    spacing: Theme.spacingSm
                    Label {
                        text: "Now Playing"
                        color: Theme.textMuted
                        font.pixelSize: Theme.fontXs
                        font.weight: Font.DemiBold
                    }
                    Label {
                        text: overlay.timeRange
                        visible: text.length > 0
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontXs
                    }
                }
                Label {
                    objectName: "overlayTitle"
                    width: parent.width
                    text: overlay.title
                    color: Theme.text
                    font.pixelSize: Theme.fontXl
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    text: root.channelName
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    text: overlay.description
                    visible: text.length > 0
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                TimeShiftBar {
                    objectName: "timeShiftBar"
                    timeShift: player.model.timeShift
                    onUsed: overlay.activity()
                }
            }

            Column {
                id: badges
                objectName: "overlayBadges"
                spacing: Theme.spacingXs
                Badge {
                    objectName: "liveBadge"
                    text: player.model.timeShift.badgeText
                    live: !player.model.timeShift.behind
                }
                Badge { text: overlay.resolutionBadge; visible: text.length > 0 }
                Badge { text: overlay.bitrateBadge; visible: text.length > 0 }
                Badge { text: overlay.codecsBadge; visible: text.length > 0 }
            }

            Column {
                id: buttons
                spacing: Theme.spacingSm
                Button {
                    objectName: "overlayGuide"
                    text: "TV Guide"
                    size: "sm"
                    onClicked: overlay.backToBar()
                }
                Button {
                    objectName: "overlayHistory"
                    text: "History"
                    size: "sm"
                    variant: "secondary"
                    onClicked: overlay.toggleHistory()
                }
                Button {
                    objectName: "overlayClear"
                    text: "Clear"
                    size: "sm"
                    variant: "ghost"
                    onClicked: overlay.clearHistory()
                }
                RecordControl {
                    objectName: "overlayRecord"
                    provider: root.provider
                    channelId: root.channelId
                    channelName: root.channelName
                    channelUrl: root.channelUrl
                    programme: overlay.currentProgram
                }
            }
        }
    }

    // Behind live the distance stays in sight after the card has faded.
    Badge {
        objectName: "behindBadge"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: Theme.spacingLg
        visible: player.model.timeShift.behind && !card.visible
        text: (player.model.timeShift.paused ? "Paused  " : "") + player.model.timeShift.badgeText
    }

    Panel {
        objectName: "recentChannels"
        visible: overlay.historyOpen
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.spacingLg
        width: 320
        height: Math.min(parent.height - card.height - 3 * Theme.spacingLg,
                         recentColumn.implicitHeight + 2 * Theme.spacingMd)
        color: Theme.backdrop

        Column {
            id: recentColumn
            anchors.fill: parent
            anchors.margins: Theme.spacingMd
            spacing: Theme.spacingXs

            Label {
                text: overlay.hasRecentChannels ? "Recent Channels" : "No recent channels."
                color: overlay.hasRecentChannels ? Theme.text : Theme.textMuted
                font.pixelSize: overlay.hasRecentChannels ? Theme.fontBase : Theme.fontSm
                font.weight: overlay.hasRecentChannels ? Font.Bold : Font.Normal
            }
            Repeater {
                model: overlay.recentChannels
                delegate: Button {
                    id: recentEntry
                    required property int index
                    required property string label
                    required property int position
                    width: recentColumn.width
                    size: "sm"
                    variant: "ghost"
                    text: label
                    contentItem: Item { // qmllint disable deferred-property-id
                        Label {
                            anchors.left: parent.left
                            anchors.right: positionText.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: recentEntry.label
                            color: Theme.text
                            font.pixelSize: Theme.fontSm
                            elide: Text.ElideRight
                        }
                        Label {
                            id: positionText
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: recentEntry.position
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontXs
                        }
                    }
                    onClicked: overlay.selectHistory(index)
                }
            }
        }
    }
}
