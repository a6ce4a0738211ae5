import QtQuick
import Kelora.Core
import Kelora.Controls
import Kelora.Browse
import Kelora.Live
import Kelora.Providers
import Kelora.Search
import Kelora.Shell
import Kelora.Vod
import Kelora.Settings

// Not a bound-component file: Qt 6.4 refuses to let a Loader create bound components.
// The signed-in window, as MainShell decides: a waiting screen while the providers load, the
// providers page when there are none, the providers or devices page full window, or the frame
// with its header bar, the sidebar (navigation and, on the live page, the accordion) and the
// page. Back (Escape) follows MainShell.back.
FocusScope {
    id: root

    required property MainShell shell
    required property HostBridge host
    property bool aboutOpen: false
    readonly property Item view: loader.item as Item

    signal logout

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // A reminder's "Watch now" shows its channel full screen; its toast floats over every screen.
    Connections {
        target: Reminders
        function onWatchRequested(request) {
            root.shell.openItem(request);
        }
    }
    ReminderToast {
        parent: root.Window.contentItem ?? root
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingLg
        z: 1000
    }

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (root.shell.view) {
            case MainShell.LoadingPlaylists:
                return loadingView;
            case MainShell.NoPlaylists:
                return noPlaylistsView;
            case MainShell.Playlists:
                return playlistsView;
            case MainShell.Devices:
                return devicesView;
            default:
                return frameView;
            }
        }
    }

    // Back (Escape, Backspace, a remote's Back) once nothing else took the key: MainShell.back.
    KeyListener {
        objectName: "backKey"
        fallback: true
        active: !root.aboutOpen
        onPressed: event => {
            const focused = root.Window.activeFocusItem;
            const inText = focused instanceof TextInput || focused instanceof TextEdit;
            if (event.name === "Escape" || event.key === Qt.Key_Back
                    || (event.name === "Backspace" && !inText)) {
                event.accepted = true;
                root.shell.back();
            }
        }
    }

    Connections {
        target: root.shell
        function onAboutRequested() {
            root.aboutOpen = true;
        }
        function onLogoutRequested() {
            root.logout();
        }
    }

    AboutDialog {
        objectName: "about"
        open: root.aboutOpen
        host: root.host
        onOpenChange: open => root.aboutOpen = open
    }

    Component.onCompleted: root.shell.shown()

    // Made by Loaders, which cannot make bound components on Qt 6.4, so the linter cannot follow
    // the ids these components read; the screen tests load every one of them.
    // qmllint disable unqualified
    Component {
        id: loadingView
        LoadingScreen {
            objectName: "playlistsLoading"
            message: "Loading playlists..."
            showBranding: false
        }
    }

    Component {
        id: noPlaylistsView
        AppBackground {
            objectName: "noPlaylists"
            PlaylistsPage {
                objectName: "playlistsPage"
                anchors.fill: parent
                focus: true
                session: root.shell.session
                initialAdd: true
                showLogout: true
                onBack: root.shell.leavePage()
                onLogout: root.shell.logOut()
                onPlaylistsChanged: root.shell.reloadPlaylists()
                onCategoriesChanged: root.shell.reloadCategories()
            }
        }
    }

    Component {
        id: playlistsView
        AppBackground {
            objectName: "playlistsView"
            PlaylistsPage {
                objectName: "playlistsPage"
                anchors.fill: parent
                focus: true
                session: root.shell.session
                onBack: root.shell.leavePage()
                onPlaylistsChanged: root.shell.reloadPlaylists()
                onCategoriesChanged: root.shell.reloadCategories()
            }
        }
    }

    Component {
        id: devicesView
        AppBackground {
            objectName: "devicesView"
            DevicesPage {
                objectName: "devicesPage"
                anchors.fill: parent
                focus: true
                session: root.shell.session
                onBack: root.shell.leavePage()
            }
        }
    }

    Component {
        id: frameView
        Item {
            id: frame
            objectName: "frame"

            // While the sidebar slides shut it keeps the layout of the state it had.
            property int shownState: root.shell.sidebarState > 0 ? root.shell.sidebarState : 2
            readonly property int navWidth: Theme.sidebarWidth(shownState, false)
            readonly property int openWidth: Theme.sidebarWidth(shownState, root.shell.livePage)

            // Whether keyboard focus is on something in the sidebar.
            function focusInSidebar() {
                for (let f = root.Window.activeFocusItem; f; f = f.parent) {
                    if (f === sidebar)
                        return true;
                }
                return false;
            }

            Connections {
                target: root.shell
                function onSidebarStateChanged() {
                    if (root.shell.sidebarState > 0)
                        frame.shownState = root.shell.sidebarState;
                    else if (frame.focusInSidebar())
                        menuButton.forceActiveFocus(Qt.TabFocusReason); // focus must not vanish with it
                }
            }

            Rectangle {
                id: header
                objectName: "frameHeader"
                width: parent.width
                height: Theme.headerHeight
                color: Theme.surface
                z: 1

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: Theme.borderWidth
                    color: Theme.border
                }
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.spacingSm
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spacingMd
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacing

                    IconButton {
                        id: menuButton
                        objectName: "openMenu"
                        FocusKey.key: "nav:menu"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Open menu"
                        iconName: "menu"
                        highlighted: root.shell.sidebarState > 0
                        onClicked: root.shell.toggleSidebar()
                    }
                    Logo {
                        anchors.verticalCenter: parent.verticalCenter
                        size: "medium"
                    }
                    Label {
                        id: productName
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppInfo.name
                        color: Theme.text
                        font.pixelSize: Theme.fontBase
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        visible: caption.text.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.borderWidth
                        height: 20
                        color: Theme.borderStrong
                    }
                    Label {
                        id: caption
                        objectName: "frameCaption"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, parent.width - x)
                        text: root.shell.caption
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontSm
                        elide: Text.ElideRight
                    }
                }
            }

            Rectangle {
                id: sidebar
                objectName: "sidebar"
                y: header.height
                width: Theme.sidebarWidth(root.shell.sidebarState, root.shell.livePage)
                height: parent.height - y
                visible: width > 0
                clip: true
                color: Theme.surface
                Behavior on width {
                    NumberAnimation { duration: Theme.durationSidebar; easing.type: Easing.OutCubic }
                }

                // Expanded: the logo and name, the entries with their labels, and Logout.
                Column {
                    id: navColumn
                    objectName: "navColumn"
                    visible: frame.shownState === 2
                    x: Theme.spacing
                    y: Theme.spacing
                    width: Theme.sidebarNavWidth - 2 * Theme.spacing
                    spacing: Theme.spacingXs

                    Row {
                        height: Theme.navEntryHeight
                        leftPadding: Theme.spacing
                        spacing: Theme.spacingSm
                        Logo {
                            anchors.verticalCenter: parent.verticalCenter
                            size: "small"
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Kelora"
                            color: Theme.text
                            font.pixelSize: Theme.fontSm
                            font.weight: Font.Bold
                            Accessible.name: AppInfo.name
                        }
                    }
                    Repeater {
                        model: root.shell.navItems
                        NavEntry {
                            objectName: "nav:" + model.itemId
                            FocusKey.key: "nav:" + model.itemId
                            width: navColumn.width
                            text: model.label
                            iconName: model.iconName
                            active: model.active
                            onClicked: root.shell.chooseNavItem(model.itemId)
                        }
                    }
                    Rectangle {
                        width: navColumn.width
                        height: Theme.spacingSm + Theme.borderWidth
                        color: Theme.transparent
                        Rectangle {
                            anchors.bottom: parent.bottom
                            x: Theme.spacing
                            width: parent.width - 2 * Theme.spacing
                            height: Theme.borderWidth
                            color: Theme.border
                        }
                    }
                    NavEntry {
                        objectName: "nav:logout"
                        width: navColumn.width
                        text: "Logout"
                        iconName: "logout"
                        tone: "danger"
                        onClicked: root.shell.logOut()
                    }
                }

                // Narrow: the logo, one icon per entry, and About and Logout at the bottom.
                Item {
                    id: navRail
                    objectName: "navRail"
                    visible: frame.shownState === 1
                    width: Theme.sidebarNavCollapsedWidth
                    height: parent.height

                    Column {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: Theme.spacing
                        spacing: Theme.spacingXs
                        Item {
                            width: Theme.navEntryHeight
                            height: Theme.navEntryHeight
                            Logo {
                                anchors.centerIn: parent
                                size: "small"
                            }
                        }
                        Repeater {
                            model: root.shell.navItems
                            NavEntry {
                                objectName: "rail:" + model.itemId
                                FocusKey.key: "rail:" + model.itemId
                                visible: model.itemId !== "about"
                                compact: true
                                text: model.label
                                iconName: model.iconName
                                active: model.active
                                onClicked: root.shell.chooseNavItem(model.itemId)
                            }
                        }
                    }
                    Column {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: Theme.spacing
                        spacing: Theme.spacingXs
                        NavEntry {
                            objectName: "rail:about"
                            FocusKey.key: "rail:about"
                            compact: true
                            text: "About"
                            iconName: "info"
                            onClicked: root.shell.chooseNavItem("about")
                        }
                        NavEntry {
                            objectName: "rail:logout"
                            compact: true
                            text: "Logout"
                            iconName: "logout"
                            tone: "danger"
                            onClicked: root.shell.logOut()
                        }
                    }
                }

                Rectangle {
                    visible: root.shell.livePage
                    x: frame.navWidth - Theme.borderWidth
                    width: Theme.borderWidth
                    height: parent.height
                    color: Theme.border
                }

                Loader {
                    objectName: "liveAccordion"
                    active: root.shell.livePage
                    x: frame.navWidth
                    width: frame.openWidth - frame.navWidth
                    height: parent.height
                    sourceComponent: PlaylistAccordion {
                        accordion: root.shell.liveAccordion
                    }
                }
            }

            Rectangle {
                anchors.left: sidebar.right
                y: header.height
                width: sidebar.visible ? Theme.borderWidth : 0
                height: parent.height - y
                color: Theme.border
            }

            AppBackground {
                id: content
                objectName: "content"
                anchors.left: sidebar.right
                anchors.leftMargin: sidebar.visible ? Theme.borderWidth : 0
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                clip: true

                // One page at a time; each page's component is declared below the frame.
                Loader {
                    id: page
                    objectName: "pageLoader"
                    anchors.fill: parent
                    focus: true
                    sourceComponent: ({
                        search: searchPage,
                        movies: moviesPage,
                        series: seriesPage,
                        downloads: downloadsPage,
                        settings: settingsPage
                    })[root.shell.currentPage] ?? livePage
                }
            }
        }
    }

    // Over every page, until closed: the saved catalogue was found damaged and set aside.
    MessageBox {
        objectName: "cacheNotice"
        kind: "notice"
        closable: true
        text: root.shell.dataModel ? root.shell.dataModel.cacheNotice : ""
        width: Math.min(parent.width - 2 * Theme.spacingLg, Theme.dialogMaxWidth * 1.5)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Theme.spacingLg
        z: 2
        onCloseRequested: root.shell.dataModel.dismissCacheNotice()
    }

    Component {
        id: livePage
        LiveScreen {
            objectName: "page:" + root.shell.currentPage
            shell: root.shell
            host: root.host
        }
    }

    Component {
        id: moviesPage
        VodPage {
            objectName: "page:movies"
            shell: root.shell
            host: root.host
            kind: "vod"
        }
    }

    Component {
        id: seriesPage
        VodPage {
            objectName: "page:series"
            shell: root.shell
            host: root.host
            kind: "series"
        }
    }

    Component {
        id: searchPage
        SearchPage {
            objectName: "page:search"
            dataModel: root.shell.dataModel
            onOpenItem: request => root.shell.openItem(request)
        }
    }

    Component {
        id: downloadsPage
        DownloadsPage {
            objectName: "page:downloads"
            host: root.host
            onPlayRequested: request => root.shell.openItem(request)
        }
    }

    Component {
        id: settingsPage
        SettingsPage {
            objectName: "page:settings"
            session: root.shell.session
            onSignOut: root.shell.logOut()
        }
    }
    // qmllint enable unqualified
}
