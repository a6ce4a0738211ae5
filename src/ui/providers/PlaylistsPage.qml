import QtQuick
import QtQuick.Templates as T
import Kelora.Core
import Kelora.Controls
import Kelora.Providers

// The providers page: the list of the user's playlists, the add and edit form with the staged
// save, the delete confirmation and the category manager. In first-provider mode
// (`initialAdd`) the add form opens by itself and both headers offer "Logout".
FocusScope {
    id: page

    property SessionController session
    property bool initialAdd: false
    property bool showLogout: false
    readonly property PlaylistsPageModel model: pageModel

    signal back
    signal logout
    signal playlistsChanged
    signal categoriesChanged

    PlaylistsPageModel {
        id: pageModel
        objectName: "playlistsModel"
        session: page.session
        initialAdd: page.initialAdd
        onPlaylistsChanged: page.playlistsChanged()
        onCategoriesChanged: page.categoriesChanged()
        onBackRequested: page.back()
        onHighlightChanged: page.focusHighlighted()
        onViewChanged: {
            if (view === "detail")
                form.focusName();
            else if (view === "list") {
                // Out of the hidden form at once (its field would keep the keys), onto the
                // highlighted control once the list is there.
                listPane.forceActiveFocus();
                Qt.callLater(page.focusHighlighted); // qmllint disable type
            }
        }
        onLoadingChanged: {
            if (!loading && view === "list")
                Qt.callLater(page.focusHighlighted); // qmllint disable type
        }
        Component.onCompleted: load()
    }

    // Keyboard focus follows the list's highlight.
    function focusHighlighted() {
        if (pageModel.view !== "list" || pageModel.loading || pageModel.pageError.length > 0)
            return;
        const n = pageModel.providers.count;
        const i = pageModel.highlight;
        if (n === 0) {
            firstAddButton.forceActiveFocus(Qt.TabFocusReason);
            return;
        }
        if (i < 4 * n) {
            const row = Math.floor(i / 4);
            rowList.positionViewAtIndex(row, ListView.Contain);
            const item = rowList.itemAtIndex(row);
            if (item)
                item.controlAt(i % 4).forceActiveFocus(Qt.TabFocusReason);
        } else {
            rowList.positionViewAtEnd();
            if (rowList.footerItem)
                rowList.footerItem.controlAt(i - 4 * n).forceActiveFocus(Qt.TabFocusReason);
        }
    }

    // The list's keys; in the form Escape, from a field too, leaves it.
    KeyListener {
        active: (pageModel.view === "list" && pageModel.deleteTarget.length === 0) || pageModel.view === "detail"
        ignoreTextFields: pageModel.view === "list"
        onPressed: event => {
            if (pageModel.handleKey(event.name))
                event.accepted = true;
        }
    }

    // ---- The list

    Item {
        id: listPane
        objectName: "playlistsList"
        anchors.fill: parent
        visible: pageModel.view === "list"

        PageHeader {
            id: listHeader
            title: "Playlists"
            showLogo: true
            onBack: page.back()

            Button {
                objectName: "refreshAllHeader"
                visible: pageModel.providers.count > 0
                text: "Refresh All"
                size: "sm"
                variant: "outline"
                iconName: "refresh"
                iconSpinning: pageModel.refreshingAll
                enabled: !pageModel.refreshingAll
                onClicked: pageModel.refreshAll()
            }
            Button {
                objectName: "listLogout"
                visible: pageModel.providers.count === 0 && page.showLogout
                text: "Logout"
                size: "sm"
                variant: "outline"
                textColor: Theme.dangerText
                onClicked: page.logout()
            }
        }

        Label {
            objectName: "playlistsLoading"
            anchors.centerIn: parent
            visible: pageModel.loading
            text: "Loading…"
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }

        MessageBox {
            objectName: "pageError"
            anchors.top: listHeader.bottom
            anchors.topMargin: Theme.spacingLg
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 2 * Theme.spacingLg, 880)
            visible: !pageModel.loading && text.length > 0
            text: pageModel.pageError
        }

        Column {
            objectName: "emptyList"
            anchors.centerIn: parent
            spacing: Theme.spacingMd
            visible: !pageModel.loading && pageModel.pageError.length === 0 && pageModel.providers.count === 0

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No playlists yet"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontLg
            }
            Button {
                id: firstAddButton
                objectName: "addFirstPlaylist"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Add Your First Playlist"
                iconName: "plus"
                onClicked: pageModel.openAdd()
            }
        }

        ListView {
            id: rowList
            objectName: "playlistRows"
            anchors.top: listHeader.bottom
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 2 * Theme.spacingLg, 880)
            visible: !pageModel.loading && pageModel.pageError.length === 0 && pageModel.providers.count > 0
            clip: true
            spacing: Theme.spacingSm
            boundsBehavior: Flickable.StopAtBounds
            model: pageModel.providers
            header: Item {
                width: 1
                height: Theme.spacingLg
            }

            // Qt 6.4 cannot create bound components as a list's header or footer or as a Loader's
            // item, so this file is not bound, and the linter cannot follow the page's ids into the
            // delegate and the footer.
            // qmllint disable unqualified
            delegate: Rectangle {
                id: row

                required property int index
                required property string playlistId
                required property string name
                required property string type
                required property string detail
                required property bool hasGuide
                required property bool refreshing
                required property bool guideRefreshing

                function controlAt(k) {
                    return [mainButton, categoriesButton, refreshButton, guideButton][k];
                }

                objectName: "playlistRow:" + playlistId
                width: ListView.view.width
                height: 72
                radius: Theme.radiusLarge
                color: Theme.surface
                border.width: Theme.borderWidth
                border.color: Theme.border

                T.AbstractButton {
                    id: mainButton
                    objectName: "openPlaylist"
                    anchors.left: parent.left
                    anchors.right: actions.left
                    anchors.rightMargin: Theme.spacingSm
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height - 2 * Theme.spacingSm
                    anchors.leftMargin: Theme.spacingSm
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: row.name
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: pageModel.openEdit(row.playlistId)

                    background: Rectangle {
                        radius: Theme.radius
                        color: mainButton.hovered ? Theme.ghostHover : Theme.transparent
                    }
                    contentItem: Row {
                        spacing: Theme.spacing
                        leftPadding: Theme.spacingSm
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            height: 40
                            radius: Theme.radius
                            color: Theme.badgeFill
                            border.width: Theme.borderWidth
                            border.color: Theme.badgeBorder
                            Icon {
                                anchors.centerIn: parent
                                width: Theme.iconSize
                                height: Theme.iconSize
                                name: row.type === "xstream" ? "star" : "film"
                                color: Theme.badgeText
                            }
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: mainButton.width - 72
                            spacing: 2
                            Label {
                                width: parent.width
                                text: row.name
                                color: Theme.text
                                font.pixelSize: Theme.fontBase
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            Label {
                                width: parent.width
                                text: row.detail
                                color: Theme.textMuted
                                font.pixelSize: Theme.fontXs
                                elide: Text.ElideMiddle
                            }
                        }
                    }
                    FocusMarker {
                        radius: Theme.radius
                    }
                }

                Row {
                    id: actions
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacingXs

                    IconButton {
                        id: categoriesButton
                        objectName: "manageCategories"
                        text: "Manage categories"
                        tooltip: text
                        iconName: "list"
                        onClicked: pageModel.openCategories(row.playlistId)
                    }
                    IconButton {
                        id: refreshButton
                        objectName: "refreshPlaylist"
                        text: "Refresh playlist"
                        tooltip: text
                        iconName: "refresh"
                        spinning: row.refreshing
                        enabled: !row.refreshing
                        onClicked: pageModel.refresh(row.playlistId)
                    }
                    IconButton {
                        id: guideButton
                        objectName: "refreshGuide"
                        text: "Refresh EPG"
                        tooltip: text
                        iconName: "tv"
                        spinning: row.guideRefreshing
                        enabled: row.hasGuide && !row.guideRefreshing
                        onClicked: pageModel.refreshGuide(row.playlistId)
                    }
                }
            }

            footer: Column {
                function controlAt(k) {
                    return [addButton, refreshAllButton, refreshGuidesButton][k];
                }

                width: ListView.view.width
                topPadding: Theme.spacingMd
                bottomPadding: Theme.spacingLg
                spacing: Theme.spacing

                T.AbstractButton {
                    id: addButton
                    objectName: "addPlaylist"
                    width: parent.width
                    height: 56
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    text: "Add Playlist"
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: pageModel.openAdd()

                    background: DashedBox {
                        hovered: addButton.hovered
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: Theme.spacingSm
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Theme.iconSize
                                height: Theme.iconSize
                                name: "plus"
                                color: addButton.hovered ? Theme.text : Theme.textSecondary
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: addButton.text
                                color: addButton.hovered ? Theme.text : Theme.textSecondary
                                font.pixelSize: Theme.fontSm
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                    FocusMarker {
                        radius: Theme.radiusLarge
                    }
                }
                Row {
                    spacing: Theme.spacing
                    Button {
                        id: refreshAllButton
                        objectName: "refreshAllPlaylists"
                        text: "Refresh All Playlists"
                        variant: "secondary"
                        iconName: "refresh"
                        iconSpinning: pageModel.refreshingAll
                        enabled: !pageModel.refreshingAll
                        onClicked: pageModel.refreshAll()
                    }
                    Button {
                        id: refreshGuidesButton
                        objectName: "refreshAllGuides"
                        text: "Refresh All EPG"
                        variant: "secondary"
                        iconName: "refresh"
                        iconSpinning: pageModel.refreshingAllGuides
                        enabled: !pageModel.refreshingAllGuides
                        onClicked: pageModel.refreshAllGuides()
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // ---- The add and edit form

    PlaylistForm {
        id: form
        anchors.fill: parent
        visible: pageModel.view === "detail"
        model: pageModel
        showLogout: page.showLogout
        onLogout: page.logout()
    }

    // ---- The category manager

    // The category manager reads the page's ids; see the note on the list's delegate.
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: pageModel.view === "categories"
        sourceComponent: CategoryManager {
            session: page.session
            provider: pageModel.categoriesProvider // qmllint disable type
            onLeave: pageModel.leave()
            onCategoriesChanged: pageModel.categoriesChanged()
        }
    }
    // qmllint enable unqualified

    // ---- Delete confirmation

    DialogOverlay {
        objectName: "deleteConfirm"
        anchors.fill: parent
        visible: pageModel.deleteTarget.length > 0
        onVisibleChanged: {
            if (visible)
                cancelDelete.forceActiveFocus(Qt.OtherFocusReason);
        }

        MouseArea {
            anchors.fill: parent // clicks stay on the confirmation
        }
        Panel {
            anchors.centerIn: parent
            width: Math.min(Theme.dialogMaxWidth, parent.width - 2 * Theme.spacingLg)
            height: confirmColumn.implicitHeight + 2 * Theme.spacingLg

            Column {
                id: confirmColumn
                anchors.fill: parent
                anchors.margins: Theme.spacingLg
                spacing: Theme.spacingMd

                DialogTitle {
                    text: "Delete Playlist"
                }
                DialogDescription {
                    objectName: "deleteQuestion"
                    text: "Are you sure you want to delete \"" + pageModel.deleteTargetName
                          + "\"? This action cannot be undone."
                }
                Row {
                    anchors.right: parent.right
                    spacing: Theme.spacing
                    Button {
                        id: cancelDelete
                        objectName: "cancelDelete"
                        text: "Cancel"
                        variant: "outline"
                        enabled: !pageModel.deleting
                        onClicked: pageModel.cancelDelete()
                    }
                    Button {
                        objectName: "confirmDelete"
                        text: pageModel.deleting ? "Deleting…" : "Delete"
                        variant: "destructive"
                        enabled: !pageModel.deleting
                        onClicked: pageModel.confirmDelete()
                    }
                }
            }
        }
    }
}
