import QtQuick
import Kelora.Core
import Kelora.Controls
import Kelora.Navigation
import Kelora.Player
import Kelora.Live
import Kelora.Recording

// The live TV page: the preview strip with the current-programme panel above the guide grid, the
// channel menu, and the broadcast overlay while a channel plays full screen. `shell` is the main
// shell: its live selection comes in; the rows, focus and preview are the page model's.
FocusScope {
    id: screen

    required property MainShell shell
    // The host bridge, for the catch-up player's full screen.
    property HostBridge host: null
    // The past programme playing again ({} while none): see LiveScreenModel.catchupAt.
    property var catchupItem: ({})
    property string catchupReturnKey
    readonly property alias model: live
    readonly property alias grid: grid
    readonly property alias menu: menu
    // The row the channel menu was opened for.
    property int menuRow: -1
    // The programme a reminder would be for (LiveScreenModel.reminderTarget), {} for none.
    property var menuProgramme: ({})
    readonly property bool menuReminded: {
        Reminders.revision; // re-read when the reminders change
        return screen.menuProgramme.start !== undefined
               && Reminders.has(screen.menuProgramme.playlistId, screen.menuProgramme.streamId, screen.menuProgramme.start);
    }
    // What the menu's record entries are for (LiveScreenModel.recordTarget), {} for none.
    property var menuRecord: ({})
    // Its entries, taken when the menu opens: a recording's progress must not rebuild an open menu.
    property var menuRecordItems: []
    function recordItems(r) {
        if (r.channelId === undefined)
            return [];
        if (Recordings.isRecording(r.playlistId, r.channelId))
            return [{ id: "record-stop", label: "Stop recording", icon: "stop" }];
        // Without a guide the length is chosen in the full-screen player.
        if (r.start === undefined)
            return [];
        const planned = Recordings.isScheduled(r.playlistId, r.channelId, r.start);
        return [{ id: planned ? "record-cancel" : "record", icon: "record",
                  label: (planned ? "Cancel recording: " : "Record: ") + r.title }];
    }
    readonly property bool menuFavorite: {
        live.favoritesRevision; // re-read when the favourites change
        return live.isFavoriteRow(screen.menuRow);
    }

    // The channel menu for a row, at a point of the window (none: centred).
    function openMenu(row, point) {
        live.focusedIndex = row;
        screen.menuRow = row;
        screen.menuProgramme = live.reminderTarget(row, grid.cursorX);
        screen.menuRecord = live.recordTarget(row, grid.cursorX);
        screen.menuRecordItems = screen.recordItems(screen.menuRecord);
        menu.title = live.menuTitle(row);
        menu.popup(point, "channel:stream_" + live.keyAt(row));
    }
    function choose(row) {
        live.chooseRow(row);
    }
    function playCatchup(row, start) {
        const key = FocusNavigator.focusedKey(screen);
        live.catchupAt(row, start).then(item => {
            if (!item.url)
                return;
            // One picture and one sound at a time: the strip's preview stops.
            live.stopPreview();
            screen.catchupReturnKey = key.length > 0 ? key : "channel:stream_" + item.streamId;
            screen.catchupItem = item;
            catchupPlayer.item.open();
            catchupPlayer.item.forceActiveFocus();
        });
    }
    function closeCatchup() {
        if (catchupPlayer.item)
            (catchupPlayer.item as VodPlayer)?.close();
        screen.catchupItem = {};
        FocusNavigator.returnFocus(screen, screen.catchupReturnKey);
    }
    function takePendingOpen() {
        if (!screen.shell || Object.keys(screen.shell.pendingOpen).length === 0)
            return;
        if (live.openChannel(screen.shell.takePendingOpen()))
            grid.reveal();
    }

    LiveScreenModel {
        id: live
        source: screen.shell.dataModel
        settings: Settings
        playlistId: screen.shell.selectedPlaylistId
        categoryId: screen.shell.selectedCategoryId
        clock: screen.shell.dataModel ? screen.shell.dataModel.currentTime : new Date()
        onCategoryRepair: (playlistId, categoryId) => screen.shell.selectCategory(playlistId, categoryId)
        onSelectRequested: (playlistId, categoryId) => screen.shell.selectCategory(playlistId, categoryId)
    }

    // The guide's days from anywhere on the page (the grid takes them first when it has focus).
    Keys.onPressed: event => {
        if ((event.modifiers & Qt.ControlModifier) === 0)
            return;
        if (event.key === Qt.Key_PageUp)
            grid.moveDay(-1);
        else if (event.key === Qt.Key_PageDown)
            grid.moveDay(1);
        else if (event.key === Qt.Key_Home)
            grid.moveDay(0);
        else
            return;
        event.accepted = true;
    }

    // A guide key while the keyboard focus rests on nothing one can act on (the page has just
    // opened, a pop-up went away) brings the focus to the guide's row instead of going nowhere.
    KeyListener {
        objectName: "guideKeys"
        active: !menu.open && !screen.catchupItem.url && !live.fullscreen
        onPressed: event => {
            const guideKeys = [Qt.Key_Up, Qt.Key_Down, Qt.Key_PageUp, Qt.Key_PageDown, Qt.Key_Home, Qt.Key_End,
                               Qt.Key_Left, Qt.Key_Right];
            if (!guideKeys.includes(event.key) || live.channelCount === 0)
                return;
            const focused = screen.Window.activeFocusItem;
            if (focused && focused.activeFocusOnTab)
                return;
            grid.focusRow();
            event.accepted = true;
        }
    }

    // Numbers, channel, volume and mute keys (and, full screen, the arrows) before anything else
    // on the page, so that Enter takes a typed number even over the full-screen player.
    KeyListener {
        objectName: "playerKeys"
        ahead: true
        ignoreTextFields: true
        active: !menu.open && !screen.catchupItem.url
        onPressed: event => event.accepted = live.playerKey(event.key, event.name)
    }

    // Back from full screen the keyboard is on the row of the channel that played.
    Connections {
        target: live
        property bool wasFullScreen: false
        function onPreviewChanged() {
            if (wasFullScreen && !live.fullscreen)
                Qt.callLater(grid.focusRow); // qmllint disable type
            wasFullScreen = live.fullscreen;
        }
    }

    Connections {
        target: screen.shell
        function onPendingOpenChanged() {
            screen.takePendingOpen();
        }
    }
    Component.onCompleted: takePendingOpen()

    PreviewStrip {
        id: strip
        objectName: "previewStrip"
        width: parent.width
        height: 240
        model: live
        onClosePreview: live.stopPreview()
        onToggleFavorite: live.toggleFavorite(-1)
    }

    ProviderBanner {
        id: banner
        objectName: "liveProviderBanner"
        anchors.top: strip.bottom
        width: parent.width
        providerName: screen.shell.selectedPlaylistName
        reason: screen.shell.dataModel ? screen.shell.dataModel.unreachable[screen.shell.selectedPlaylistId] ?? "" : ""
        retrying: screen.shell.dataModel ? screen.shell.dataModel.retrying[screen.shell.selectedPlaylistId] === true : false
        onRetryRequested: screen.shell.dataModel.retry(screen.shell.selectedPlaylistId)
    }

    GuideGrid {
        id: grid
        objectName: "guideGrid"
        anchors.top: banner.visible ? banner.bottom : strip.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        focus: true
        model: live
        onChoose: row => screen.choose(row)
        onMenuRequested: (row, point) => screen.openMenu(row, point)
        onCatchup: (row, start) => screen.playCatchup(row, start)
    }

    // A past programme again, from its start, with the VOD player's controls. Made only while
    // one plays: a player starts its engine, which the guide's first rows must not wait for.
    Loader {
        id: catchupPlayer
        parent: screen.Window.contentItem ?? screen
        anchors.fill: parent
        z: 950
        active: !!screen.catchupItem.url
        // A Loader cannot make a bound component on Qt 6.4: the linter cannot follow these ids.
        // qmllint disable unqualified
        sourceComponent: VodPlayer {
            objectName: "catchupPlayer"
            url: screen.catchupItem.url ?? ""
            fallbackUrl: screen.catchupItem.fallbackUrl ?? ""
            playlistId: screen.catchupItem.playlistId ?? ""
            itemType: "catchup"
            itemId: screen.catchupItem.url ? screen.catchupItem.streamId + ":" + screen.catchupItem.start : ""
            host: screen.host
            caption: screen.catchupItem.url ? screen.catchupItem.channelName + "  ·  " + screen.catchupItem.title + "  ·  "
                                              + screen.catchupItem.dateText + ", " + screen.catchupItem.timeRange
                                            : ""
            onCloseRequested: screen.closeCatchup()
            onOpenExternallyRequested: if (screen.host) screen.host.openStream(url, caption)
        }
        // qmllint enable unqualified
    }

    ActionMenu {
        id: menu
        objectName: "channelMenu"
        parent: screen.Window.contentItem
        items: [
            { id: "favorite", label: screen.menuFavorite ? "Remove favorite" : "Add favorite",
              icon: screen.menuFavorite ? "star-filled" : "star",
              iconColor: screen.menuFavorite ? Theme.favorite : Theme.textSecondary },
            { id: "fullscreen", label: "Full-screen", icon: "maximize" }
        ].concat(screen.menuProgramme.start === undefined ? [] : [
            { id: "remind", label: (screen.menuReminded ? "Cancel reminder: " : "Remind me: ") + screen.menuProgramme.title,
              icon: "tv" }
        ]).concat(screen.menuRecordItems).concat([{ id: "cancel", label: "Cancel", tone: "muted" }])
        onActivated: itemId => {
            if (itemId === "favorite") {
                live.toggleFavorite(screen.menuRow).then(changed => {
                    if (changed)
                        menu.close();
                });
            } else if (itemId === "fullscreen") {
                menu.close();
                live.showFullScreen(screen.menuRow);
            } else if (itemId.startsWith("record")) {
                menu.close();
                const r = screen.menuRecord;
                if (itemId === "record-stop")
                    Recordings.stopChannel(r.playlistId, r.channelId);
                else if (itemId === "record-cancel")
                    Recordings.cancelProgramme(r.playlistId, r.channelId, r.start);
                else if (itemId === "record")
                    Recordings.recordProgramme(r);
            } else if (itemId === "remind") {
                menu.close();
                const p = screen.menuProgramme;
                if (screen.menuReminded)
                    Reminders.cancelProgramme(p.playlistId, p.streamId, p.start);
                else
                    Reminders.add(p);
            } else {
                menu.close();
            }
        }
    }

    // Full screen covers the whole window, above the frame and its header.
    Loader {
        objectName: "broadcastOverlayLoader"
        parent: screen.Window.contentItem
        anchors.fill: parent
        z: 900
        active: live.fullscreen
        // A Loader cannot make a bound component on Qt 6.4: the linter cannot follow these ids.
        // qmllint disable unqualified
        sourceComponent: BroadcastOverlay {
            objectName: "broadcastOverlay"
            provider: live.provider
            channelId: live.previewChannel.id
            channelName: live.previewChannel.name
            channelUrl: live.previewChannel.url
            channelIcon: live.previewChannel.streamIcon
            currentProgram: live.previewProgram
            history: live.history
            volume: live.volume
            muted: live.muted
            onBackToBar: live.previewMode = LiveScreenModel.Bar
            onHistorySelect: channelId => live.playHistoryChannel(channelId)
            onClearHistory: live.clearHistory()
        }
        // qmllint enable unqualified
    }

    // Why a recording asked for from the channel menu cannot start.
    MessageBox {
        objectName: "liveRecordingNotice"
        parent: screen.Window.contentItem ?? screen
        z: 960
        visible: text.length > 0 && !live.fullscreen
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: Theme.spacingXl
        width: Math.min(parent.width - 2 * Theme.spacingXl, 720)
        kind: "error"
        closable: true
        text: Recordings.notice
        onCloseRequested: Recordings.clearNotice()
    }

    // What the player keys do, in sight for a moment: the number being typed, the volume.
    Rectangle {
        id: osd
        objectName: "playerOsd"
        property string volumeText
        readonly property string text: live.typedNumber.length > 0 ? live.typedNumber : volumeText
        parent: screen.Window.contentItem ?? screen
        visible: text.length > 0
        z: 960
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Theme.spacingLg
        width: Math.max(96, osdLabel.implicitWidth + 2 * Theme.spacingMd)
        height: osdLabel.implicitHeight + 2 * Theme.spacing
        radius: Theme.radius
        color: Theme.backdrop
        border.width: Theme.borderWidth
        border.color: Theme.borderStrong
        Label {
            id: osdLabel
            objectName: "typedNumber"
            anchors.centerIn: parent
            text: osd.text
            color: Theme.text
            font.pixelSize: live.typedNumber.length > 0 ? Theme.font2xl * 1.5 : Theme.fontBase
            font.weight: Font.Bold
        }
        Timer {
            id: osdTimer
            interval: 1500
            onTriggered: osd.volumeText = ""
        }
        Connections {
            target: live
            function onVolumeChanged() {
                osd.volumeText = live.muted ? "Muted" : "Volume " + live.volume + "%";
                osdTimer.restart();
            }
        }
    }
}
