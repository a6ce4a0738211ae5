pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Core
import Kelora.Controls
import Kelora.Navigation
import Kelora.Browse
import Kelora.Player
import Kelora.Vod

// The Movies screen, or with kind "series" the Series screen: the screen's own sidebar with the
// provider accordion, the hero and title area of the focused item over a row of poster tiles, the
// detail view with its actions (and for series its seasons and episodes) and the player view.
FocusScope {
    id: root

    // The MainShell: selection, sidebar state and page changes go through it.
    required property MainShell shell
    required property HostBridge host
    property string kind: "vod"
    readonly property alias model: vm
    readonly property bool series: kind === "series"

    VodScreenModel {
        id: vm
        contentType: root.kind
        dataModel: root.shell.dataModel
        session: root.shell.session
        host: root.host
        settings: Settings
        sectionState: root.series ? root.shell.seriesSectionState : root.shell.moviesSectionState
        frameSidebarOpen: root.shell.sidebarState > 0
        onCategorySelected: (playlistId, categoryId) => root.shell.selectCategory(playlistId, categoryId)
        onGuideRequested: root.shell.showPage(Page.Guide)
        onRequestCloseSidebars: root.shell.setSidebarState(0)
        onRequestOpenSidebars: {
            root.shell.setSidebarState(1);
            // The key that opened the sidebar carries focus into it, to the selected category.
            Qt.callLater(accordion.focusSelected); // qmllint disable type
        }
        onRequestOpenMainSidebar: root.shell.setSidebarState(2)
        onRevealFocused: Qt.callLater(root.revealFocused) // qmllint disable type
        onSidebarChanged: {
            // Focus must not stay behind in a closed sidebar.
            if (!vm.sidebarOpen && root.focusInSidebar())
                Qt.callLater(root.focusTile); // qmllint disable type
        }
        onListChanged: {
            // A category chosen in the sidebar: the row kept focus until its tiles arrived.
            if (!vm.loading && vm.view === VodScreenModel.Grid && root.Window.activeFocusItem === grid)
                Qt.callLater(root.focusTile); // qmllint disable type
        }
        onViewChanged: {
            if (vm.view === VodScreenModel.Detail)
                Qt.callLater(() => playButton.forceActiveFocus(Qt.TabFocusReason)); // qmllint disable type
            else if (vm.view === VodScreenModel.Grid)
                Qt.callLater(root.focusTile); // qmllint disable type
        }
    }

    function revealFocused() {
        if (vm.focusedIndex >= 0 && vm.focusedIndex < grid.count)
            grid.positionViewAtIndex(vm.focusedIndex, ListView.Contain);
    }
    function focusTile() {
        root.revealFocused();
        const tile = grid.itemAtIndex(vm.focusedIndex);
        if (tile)
            tile.forceActiveFocus(Qt.TabFocusReason);
        else if (root.focusInSidebar())
            grid.forceActiveFocus(Qt.TabFocusReason); // holds it until the tiles are there
    }
    function focusInSidebar() {
        for (let f = root.Window.activeFocusItem; f; f = f.parent) {
            if (f === sidebar)
                return true;
        }
        return false;
    }
    function takePending() {
        const request = root.shell.pendingOpen;
        if (request && request.kind === (root.series ? "series" : "movie"))
            vm.openRequest(root.shell.takePendingOpen());
    }

    Component.onCompleted: {
        vm.shown();
        root.takePending();
    }
    Connections {
        target: root.shell
        function onPendingOpenChanged() {
            root.takePending();
        }
    }

    KeyListener {
        active: root.visible
        ahead: true
        onPressed: event => {
            if (vm.handleKey(event.key))
                event.accepted = true;
        }
    }

    // The screen's sidebar: the accordion of providers and categories.
    Rectangle {
        id: sidebar
        objectName: "vodSidebar"
        width: vm.sidebarOpen ? 276 : 0
        height: parent.height
        visible: width > 0
        clip: true
        color: Theme.surface
        Behavior on width {
            NumberAnimation { duration: Theme.durationSidebar; easing.type: Easing.OutCubic }
        }
        PlaylistAccordion {
            id: accordion
            width: 276
            height: parent.height
            accordion: vm.accordion
        }
        Rectangle {
            anchors.right: parent.right
            width: Theme.borderWidth
            height: parent.height
            color: Theme.border
        }
    }

    Item {
        id: stage
        anchors.left: sidebar.right
        anchors.right: parent.right
        height: parent.height
        clip: true

        // The hero image of the focused item, shaded towards the left and the bottom.
        RemoteImage {
            id: hero
            objectName: "vodHero"
            anchors.fill: parent
            address: vm.heroImage
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 1280
            opacity: status === Image.Ready ? 0.55 : 0
            Behavior on opacity {
                NumberAnimation { duration: Theme.durationCardFade }
            }
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Theme.background }
                GradientStop { position: 0.45; color: Qt.alpha(Theme.background, 0.7) }
                GradientStop { position: 1.0; color: Theme.transparent }
            }
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.35; color: Theme.transparent }
                GradientStop { position: 1.0; color: Theme.background }
            }
        }

        // Title area.
        Column {
            id: titleArea
            objectName: "vodTitleArea"
            x: Theme.spacingXl
            y: Theme.spacingXl
            width: Math.min(parent.width * 0.55, 720)
            spacing: Theme.spacingSm

            Label {
                objectName: "vodTitle"
                width: parent.width
                text: vm.titleText
                color: Theme.text
                font.pixelSize: Theme.fontDisplay
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Row {
                visible: vm.view === VodScreenModel.Grid
                spacing: Theme.spacingSm
                Rectangle {
                    visible: vm.ratingText.length > 0
                    width: ratingLabel.implicitWidth + Theme.spacingMd
                    height: ratingLabel.implicitHeight + Theme.spacingXs
                    radius: Theme.radiusSmall
                    color: Theme.badgeFill
                    border.width: Theme.borderWidth
                    border.color: Theme.badgeBorder
                    Label {
                        id: ratingLabel
                        anchors.centerIn: parent
                        text: "★ " + vm.ratingText
                        color: Theme.badgeText
                        font.pixelSize: Theme.fontXs
                        font.weight: Font.DemiBold
                    }
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.metaText
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                }
            }
            CaptionedLine {
                visible: vm.view === VodScreenModel.Grid && vm.castText.length > 0
                width: parent.width
                caption: "Cast:"
                text: vm.castText
            }
            CaptionedLine {
                visible: vm.view === VodScreenModel.Grid && vm.directorText.length > 0
                width: parent.width
                caption: "Director:"
                text: vm.directorText
            }
            Label {
                visible: vm.view === VodScreenModel.Grid && vm.plotText.length > 0
                width: parent.width
                text: vm.plotText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSm
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Label {
                objectName: "vodDetailSubtitle"
                visible: vm.view === VodScreenModel.Detail && text.length > 0
                text: vm.detailSubtitle
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
        }

        // The sort menu button and its menu.
        IconButton {
            id: sortButton
            objectName: "vodSortButton"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Theme.spacingMd
            text: "Settings menu"
            iconName: "sliders"
            highlighted: vm.sortMenuOpen
            onClicked: vm.toggleSortMenu()
        }

        // Grid view.
        Item {
            id: gridView
            objectName: "vodGrid"
            visible: vm.view === VodScreenModel.Grid
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: Theme.spacingXl
            anchors.bottomMargin: Theme.spacingLg
            height: 210 + 40

            Label {
                objectName: "vodHeading"
                text: vm.heading
                color: Theme.text
                font.pixelSize: Theme.fontLg
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "vodPosition"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingXl
                text: vm.positionText
                color: Theme.textMuted
                font.pixelSize: Theme.fontSm
            }
            Row {
                objectName: "vodLoading"
                visible: vm.loading
                y: 40 + 80
                spacing: Theme.spacingSm
                Icon {
                    width: Theme.iconSize
                    height: Theme.iconSize
                    name: "refresh"
                    color: Theme.textSecondary
                    RotationAnimation on rotation {
                        running: vm.loading
                        loops: Animation.Infinite
                        from: 0
                        to: 360
                        duration: Theme.durationPulse
                    }
                }
                Label {
                    text: vm.loadingText
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                }
            }
            Label {
                objectName: "vodEmpty"
                visible: !vm.loading && grid.count === 0
                y: 40 + 80
                text: vm.emptyText
                color: Theme.textMuted
                font.pixelSize: Theme.fontSm
            }
            ListView {
                id: grid
                objectName: "vodTiles"
                y: 40
                width: parent.width
                height: 214
                visible: !vm.loading
                orientation: ListView.Horizontal
                spacing: Theme.spacing
                clip: false
                rightMargin: Theme.spacingXl
                cacheBuffer: 0
                reuseItems: true
                model: vm.tiles
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                delegate: PosterTile {
                    required property int index
                    required property string itemId
                    objectName: "vodTile:" + itemId
                    symbol: root.series ? "tv" : "film"
                    ringed: index === vm.focusedIndex && (root.series || !vm.sidebarOpen)
                    onClicked: vm.openTile(index)
                    onActiveFocusChanged: if (activeFocus) vm.tileFocused(index)
                    Keys.onRightPressed: root.moveFocus(index + 1)
                    Keys.onLeftPressed: event => {
                        if (index > 0)
                            root.moveFocus(index - 1);
                        else
                            event.accepted = false;
                    }
                }
            }
        }

        // Detail view.
        Column {
            id: detail
            objectName: "vodDetail"
            visible: vm.view === VodScreenModel.Detail
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingXl
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingXl
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.spacingLg
            spacing: Theme.spacingMd

            Button {
                objectName: "vodBackToList"
                text: "← Back to list"
                variant: "ghost"
                size: "sm"
                onClicked: vm.backToList()
            }
            Flow {
                width: parent.width
                spacing: Theme.spacingSm
                Button {
                    id: playButton
                    objectName: "vodPlay"
                    text: vm.playLabel
                    enabled: vm.canPlay
                    onClicked: vm.play()
                }
                Button {
                    objectName: "vodExternal"
                    text: "Open in external player"
                    variant: "secondary"
                    enabled: vm.canPlay
                    onClicked: vm.openExternally()
                }
                Button {
                    objectName: "vodTrailer"
                    visible: !root.series
                    text: "Trailer"
                    variant: "secondary"
                }
                Button {
                    objectName: "vodDownload"
                    text: vm.downloadLabel
                    variant: "secondary"
                    enabled: vm.downloadEnabled
                    onClicked: vm.downloadAction()
                }
                // Beside "Resume download", a named button would push the row onto two lines.
                IconButton {
                    objectName: "vodCleanUp"
                    visible: vm.cleanUpOffered
                    text: "Clean up download"
                    tooltip: text
                    iconName: "trash"
                    iconColor: Theme.dangerText
                    onClicked: vm.cleanUpDownload()
                }
                Button {
                    objectName: "vodFavorite"
                    text: vm.favoriteLabel
                    variant: "outline"
                    onClicked: vm.toggleFavorite()
                }
            }

            Label {
                objectName: "vodEpisodesMessage"
                visible: root.series && (vm.seriesEpisodes.loading || vm.seriesEpisodes.message.length > 0)
                text: vm.seriesEpisodes.loading ? "Loading episodes..." : vm.seriesEpisodes.message
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSm
            }
            Flow {
                objectName: "vodSeasons"
                visible: root.series && !vm.seriesEpisodes.loading && vm.seriesEpisodes.message.length === 0
                width: parent.width
                spacing: Theme.spacingXs
                Repeater {
                    model: vm.seriesEpisodes.seasons
                    Button {
                        required property int index
                        required property string label
                        required property bool selected
                        objectName: "vodSeason:" + index
                        text: label
                        size: "sm"
                        variant: selected ? "default" : "ghost"
                        onClicked: vm.seriesEpisodes.selectSeason(index)
                    }
                }
            }
            ListView {
                id: episodeList
                objectName: "vodEpisodes"
                visible: root.series && !vm.seriesEpisodes.loading && vm.seriesEpisodes.message.length === 0
                width: Math.min(parent.width, 720)
                height: Math.min(190, contentHeight)
                clip: true
                spacing: Theme.spacingXs
                model: vm.seriesEpisodes.episodes
                boundsBehavior: Flickable.StopAtBounds
                delegate: Button {
                    required property int index
                    required property string number
                    required property string title
                    required property string duration
                    required property string label
                    required property bool selected
                    id: episodeButton
                    objectName: "vodEpisode:" + index
                    width: episodeList.width - Theme.spacingSm
                    size: "sm"
                    variant: selected ? "secondary" : "ghost"
                    text: number + "   " + title + (duration.length > 0 ? "   ·   " + duration : "")
                    Accessible.name: label
                    contentItem: Label {
                        text: episodeButton.text
                        color: episodeButton.selected ? Theme.text : Theme.textSecondary
                        font: episodeButton.font
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    onClicked: vm.seriesEpisodes.selectEpisode(index)
                }
            }
        }

        // Sort menu.
        MouseArea {
            anchors.fill: parent
            visible: vm.sortMenuOpen
            onPressed: vm.sortMenuOpen = false
        }
        Rectangle {
            objectName: "vodSortMenu"
            visible: vm.sortMenuOpen
            anchors.right: sortButton.right
            anchors.top: sortButton.bottom
            anchors.topMargin: Theme.spacingXs
            width: 240
            height: sortColumn.implicitHeight + 2 * Theme.spacingXs
            radius: Theme.radius
            color: Theme.surfaceRaised
            border.width: Theme.borderWidth
            border.color: Theme.border
            Column {
                id: sortColumn
                x: Theme.spacingXs
                y: Theme.spacingXs
                width: parent.width - 2 * Theme.spacingXs
                Repeater {
                    model: vm.sortOptions
                    Button {
                        required property string modeId
                        required property int mode
                        required property string label
                        required property bool current
                        objectName: "vodSort:" + modeId
                        width: sortColumn.width
                        size: "sm"
                        variant: current ? "secondary" : "ghost"
                        text: label
                        onClicked: vm.chooseSortMode(mode)
                    }
                }
            }
        }
    }

    function moveFocus(index) {
        if (index < 0 || index >= grid.count)
            return;
        grid.positionViewAtIndex(index, ListView.Contain);
        const tile = grid.itemAtIndex(index);
        if (tile)
            tile.forceActiveFocus(Qt.TabFocusReason);
        if (root.series)
            vm.focusedIndex = index;
    }

    // The player view, over the whole window.
    VodPlayer {
        id: player
        objectName: "vodPlayer"
        parent: root.Window.contentItem ?? root
        z: 100
        url: vm.playbackUrl
        playlistId: vm.selectedPlaylistId
        itemType: root.kind
        itemId: vm.focusedItemId
        episodeId: vm.selectedEpisodeId
        title: vm.titleText
        artUrl: vm.heroImage
        host: root.host
        onCloseRequested: vm.closePlayer()
        onOpenExternallyRequested: vm.openExternally()
        onPositionSaved: vm.refreshHistory()
        onEpisodeStep: delta => vm.seriesEpisodes.selectEpisode(vm.seriesEpisodes.episodeIndex + delta)
    }
    Binding {
        target: player.model
        property: "open"
        value: vm.view === VodScreenModel.Player
    }
}
