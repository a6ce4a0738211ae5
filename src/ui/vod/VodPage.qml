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
    // Whether the player exists: only while its view shows.
    readonly property bool playerMade: playerLoader.item !== null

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

        // The provider could not be reached: its saved catalogue shows below.
        ProviderBanner {
            id: banner
            objectName: "vodProviderBanner"
            x: Theme.spacingXl
            y: Theme.spacingMd
            width: Math.min(parent.width - 2 * Theme.spacingXl - sortButton.width, 900)
            providerName: vm.providerName
            reason: vm.unreachableReason
            retrying: vm.retrying
            onRetryRequested: vm.retryProvider()
        }

        // Title area.
        Column {
            id: titleArea
            objectName: "vodTitleArea"
            x: Theme.spacingXl
            y: banner.visible ? banner.y + banner.height + Theme.spacingMd : Theme.spacingXl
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

        // "Continue watching": above the row of the category, while there is something to continue.
        Item {
            id: continueView
            objectName: "vodContinue"
            visible: vm.view === VodScreenModel.Grid && vm.continueRow.count > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: gridView.top
            anchors.leftMargin: Theme.spacingXl
            anchors.bottomMargin: Theme.spacingSm
            height: 32 + 147 + 26 + 18

            Label {
                text: "Continue watching"
                color: Theme.text
                font.pixelSize: Theme.fontBase
                font.weight: Font.DemiBold
            }
            ListView {
                id: continueList
                objectName: "vodContinueTiles"
                y: 32
                width: parent.width
                height: parent.height - 32
                orientation: ListView.Horizontal
                spacing: Theme.spacing
                clip: false
                rightMargin: Theme.spacingXl
                cacheBuffer: 0
                model: vm.continueRow
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                delegate: PosterTile {
                    required property int index
                    required property string itemId
                    required property real share
                    required caption
                    objectName: "vodContinue:" + itemId
                    width: 100
                    posterHeight: 147
                    progress: share
                    symbol: root.series ? "tv" : "film"
                    onClicked: vm.resumeContinue(index)
                    Keys.onRightPressed: {
                        const next = continueList.itemAtIndex(index + 1);
                        if (next) {
                            continueList.positionViewAtIndex(index + 1, ListView.Contain);
                            next.forceActiveFocus(Qt.TabFocusReason);
                        }
                    }
                    Keys.onLeftPressed: event => {
                        const previous = continueList.itemAtIndex(index - 1);
                        if (previous)
                            previous.forceActiveFocus(Qt.TabFocusReason);
                        else
                            event.accepted = false;
                    }
                    Keys.onDownPressed: root.focusTile()
                }
            }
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
                SpinningIcon {
                    width: Theme.iconSize
                    height: Theme.iconSize
                    name: "refresh"
                    color: Theme.textSecondary
                    spinning: vm.loading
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
                    Keys.onUpPressed: event => {
                        const first = continueView.visible ? continueList.itemAtIndex(0) : null;
                        if (first)
                            first.forceActiveFocus(Qt.TabFocusReason);
                        else
                            event.accepted = false;
                    }
                }
            }
        }

        // Detail view: the poster and what the provider tells of the item, the actions, and for
        // series the seasons and episodes.
        Item {
            id: detail
            objectName: "vodDetail"
            visible: vm.view === VodScreenModel.Detail
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingXl
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingXl
            anchors.top: titleArea.bottom
            anchors.topMargin: Theme.spacingMd
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.spacingLg

            readonly property var info: vm.details

            Row {
                id: facts
                objectName: "vodFacts"
                width: parent.width
                spacing: Theme.spacingLg

                Rectangle {
                    id: detailPoster
                    width: 150
                    height: 225
                    radius: Theme.radius
                    color: Theme.surfaceRaised
                    clip: true
                    visible: detail.height > 420
                    Icon {
                        anchors.centerIn: parent
                        visible: posterImage.status !== Image.Ready
                        width: 40
                        height: 40
                        name: root.series ? "tv" : "film"
                        color: Theme.textMuted
                    }
                    RemoteImage {
                        id: posterImage
                        anchors.fill: parent
                        address: detail.info.poster ?? ""
                        asynchronous: true
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: 300
                        sourceSize.height: 450
                    }
                }
                Column {
                    width: Math.min(facts.width - (detailPoster.visible ? detailPoster.width + facts.spacing : 0), 820)
                    spacing: Theme.spacingSm

                    Row {
                        spacing: Theme.spacingSm
                        Rectangle {
                            visible: (detail.info.rating ?? "").length > 0
                            width: detailRating.implicitWidth + Theme.spacingMd
                            height: detailRating.implicitHeight + Theme.spacingXs
                            radius: Theme.radiusSmall
                            color: Theme.badgeFill
                            border.width: Theme.borderWidth
                            border.color: Theme.badgeBorder
                            Label {
                                id: detailRating
                                anchors.centerIn: parent
                                text: "★ " + (detail.info.rating ?? "")
                                color: Theme.badgeText
                                font.pixelSize: Theme.fontXs
                                font.weight: Font.DemiBold
                            }
                        }
                        Rectangle {
                            visible: (detail.info.age ?? "").length > 0
                            width: detailAge.implicitWidth + Theme.spacingMd
                            height: detailAge.implicitHeight + Theme.spacingXs
                            radius: Theme.radiusSmall
                            color: Theme.transparent
                            border.width: Theme.borderWidth
                            border.color: Theme.borderStrong
                            Label {
                                id: detailAge
                                anchors.centerIn: parent
                                text: detail.info.age ?? ""
                                color: Theme.textSecondary
                                font.pixelSize: Theme.fontXs
                            }
                        }
                        Label {
                            objectName: "vodDetailMeta"
                            anchors.verticalCenter: parent.verticalCenter
                            text: [detail.info.released, detail.info.duration, detail.info.genre]
                                .filter(t => t && t.length > 0).join("  •  ")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontSm
                        }
                        Label {
                            visible: vm.detailsLoading
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Loading details…"
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontXs
                        }
                    }
                    Label {
                        objectName: "vodPlot"
                        visible: text.length > 0
                        width: parent.width
                        text: detail.info.plot ?? ""
                        color: Theme.text
                        font.pixelSize: Theme.fontSm
                        wrapMode: Text.Wrap
                        maximumLineCount: root.series ? 3 : 5
                        elide: Text.ElideRight
                    }
                    CaptionedLine {
                        visible: text.length > 0
                        width: parent.width
                        caption: "Director:"
                        text: detail.info.director ?? ""
                    }
                    CaptionedLine {
                        visible: text.length > 0
                        width: parent.width
                        caption: "Cast:"
                        text: detail.info.cast ?? ""
                    }
                    CaptionedLine {
                        visible: text.length > 0
                        width: parent.width
                        caption: "Video:"
                        text: [detail.info.video, detail.info.audio].filter(t => t && t.length > 0).join("   ·   ")
                    }
                }
            }

            Column {
                id: actions
                anchors.top: facts.bottom
                anchors.topMargin: Theme.spacingMd
                width: parent.width
                spacing: Theme.spacingSm

                Flow {
                    width: parent.width
                    spacing: Theme.spacingSm
                    Button {
                        objectName: "vodBackToList"
                        text: "← Back to list"
                        variant: "ghost"
                        onClicked: vm.backToList()
                    }
                    Button {
                        id: playButton
                        objectName: "vodPlay"
                        text: vm.playLabel
                        enabled: vm.canPlay
                        onClicked: vm.play()
                    }
                    Button {
                        objectName: "vodTrailer"
                        visible: vm.hasTrailer
                        text: "Trailer"
                        variant: "secondary"
                        onClicked: vm.openTrailer()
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
                    Button {
                        objectName: "vodExternal"
                        text: vm.externalLabel
                        variant: "ghost"
                        enabled: vm.canPlay
                        onClicked: vm.openExternally()
                    }
                }

                MessageBox {
                    objectName: "vodDownloadNotice"
                    visible: vm.downloadNotice.length > 0
                    width: Math.min(parent.width, 720)
                    kind: "error"
                    text: vm.downloadNotice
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
                            id: seasonButton
                            required property int index
                            required property string label
                            required property bool selected
                            required property string poster
                            objectName: "vodSeason:" + index
                            text: label
                            size: "sm"
                            variant: selected ? "default" : "ghost"
                            leftPadding: poster.length > 0 ? 32 : Theme.spacing
                            onClicked: vm.seriesEpisodes.selectSeason(index)
                            RemoteImage {
                                visible: seasonButton.poster.length > 0
                                x: Theme.spacingXs
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 28
                                address: seasonButton.poster
                                asynchronous: true
                                fillMode: Image.PreserveAspectCrop
                                sourceSize.width: 40
                                sourceSize.height: 56
                            }
                        }
                    }
                }
            }
            ListView {
                id: episodeList
                objectName: "vodEpisodes"
                visible: root.series && !vm.seriesEpisodes.loading && vm.seriesEpisodes.message.length === 0
                anchors.top: actions.bottom
                anchors.topMargin: Theme.spacingSm
                anchors.bottom: parent.bottom
                width: Math.min(parent.width, 900)
                clip: true
                spacing: Theme.spacingXs
                model: vm.seriesEpisodes.episodes
                boundsBehavior: Flickable.StopAtBounds
                delegate: EpisodeRow {
                    width: episodeList.width - Theme.spacingSm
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
            // The keyboard starts on the current order and walks the orders with the arrows;
            // closing gives focus back to the button that opened the menu.
            onVisibleChanged: {
                let current = null, first = null, focused = false;
                for (let i = 0; i < sortColumn.children.length; ++i) {
                    const c = sortColumn.children[i];
                    if (c.current === true)
                        current = c;
                    if (first === null && c.activeFocusOnTab)
                        first = c;
                    focused = focused || c.activeFocus;
                }
                current = current ?? first;
                if (visible && current)
                    current.forceActiveFocus(Qt.PopupFocusReason);
                else if (!visible && focused)
                    sortButton.forceActiveFocus(Qt.PopupFocusReason);
            }
            Keys.onUpPressed: FocusNavigator.cycle(sortColumn, false)
            Keys.onDownPressed: FocusNavigator.cycle(sortColumn, true)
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

    // The player view, over the whole window; made only while it shows, since an idle player
    // would still cost the window its redraws.
    Loader {
        id: playerLoader
        objectName: "vodPlayerLoader"
        active: vm.view === VodScreenModel.Player
        parent: root.Window.contentItem ?? root
        anchors.fill: parent
        z: 100
        focus: active
        onActiveChanged: {
            if (active)
                setSource("VodPlayerHost.qml", { screen: vm, kind: root.kind, bridge: root.host });
            else
                source = "";
        }
    }
}
