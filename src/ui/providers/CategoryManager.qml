pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Kelora.Core
import Kelora.Controls
import Kelora.Providers

// The category manager of one provider: hide and unhide live categories, alone or as a
// selection, and put them in an order of one's own by dragging rows with the mouse. Escape
// leaves; the arrow keys move focus through the enabled controls.
FocusScope {
    id: manager

    property SessionController session
    property var provider
    readonly property CategoryManagerModel model: categories

    signal leave
    signal categoriesChanged

    CategoryManagerModel {
        id: categories
        objectName: "categoryModel"
        session: manager.session
        provider: manager.provider // qmllint disable type
        onCategoriesChanged: manager.categoriesChanged()
    }

    Component.onCompleted: searchField.forceActiveFocus(Qt.OtherFocusReason)

    KeyListener {
        within: manager
        onPressed: event => {
            if (event.name === "Escape") {
                manager.leave();
                event.accepted = true;
            } else if (event.name === "ArrowDown" || event.name === "ArrowUp") {
                FocusNavigator.cycle(manager, event.name === "ArrowDown");
                event.accepted = true;
            }
        }
    }

    PageHeader {
        id: header
        title: "Manage Categories"
        subtitle: (manager.provider ? manager.provider.name : "") + " · Live channels"
        onBack: manager.leave()

        Label {
            objectName: "categoryCounts"
            anchors.verticalCenter: parent.verticalCenter
            text: categories.visibleCount + " visible · " + categories.hiddenCount + " hidden · "
                  + categories.totalCount + " total"
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
        }
    }

    Column {
        id: controls
        anchors.top: header.bottom
        anchors.topMargin: Theme.spacingMd
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 2 * Theme.spacingLg, 960)
        spacing: Theme.spacing

        MessageBox {
            objectName: "categoryError"
            width: parent.width
            text: categories.error
        }

        Row {
            spacing: Theme.spacingSm
            TextField {
                id: searchField
                objectName: "categorySearch"
                width: 280
                label: "Search categories"
                placeholderText: "Search categories"
                text: categories.search
                onTextEdited: categories.search = text
            }
            Button {
                objectName: "reloadCategories"
                text: "Reload"
                variant: "outline"
                iconName: "refresh"
                iconSpinning: categories.loading
                enabled: !categories.busy
                onClicked: categories.reload()
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: Theme.spacingSm
                text: "Show"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSm
            }
            Repeater {
                model: ["all", "visible", "hidden"]
                Button {
                    required property string modelData
                    readonly property int count: modelData === "hidden" ? categories.hiddenCount
                                                 : modelData === "visible" ? categories.visibleCount
                                                                           : categories.totalCount
                    objectName: "filter:" + modelData
                    size: "sm"
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.charAt(0).toUpperCase() + modelData.slice(1) + " (" + count + ")"
                    variant: categories.filter === modelData ? "default" : "outline"
                    enabled: !categories.busy && !categories.orderChanged
                    onClicked: categories.filter = modelData
                }
            }
        }

        // Its room is kept while nothing is selected, so that selecting a row does not push the
        // rows down under the pointer.
        Flow {
            objectName: "selectionToolbar"
            readonly property bool shown: categories.selectedCount > 0
            opacity: shown ? 1 : 0
            enabled: shown
            Accessible.ignored: !shown
            width: parent.width
            spacing: Theme.spacingSm
            readonly property bool canChange: !categories.busy && !categories.orderChanged
            readonly property bool all: categories.filter === "all"

            Button {
                objectName: "hideShown"
                size: "sm"
                variant: "secondary"
                text: parent.all ? "Hide All" : "Hide Shown"
                enabled: parent.canChange && categories.shownCount > 0
                onClicked: categories.setShownHidden(true)
            }
            Button {
                objectName: "unhideShown"
                size: "sm"
                variant: "secondary"
                text: parent.all ? "Unhide All" : "Unhide Shown"
                enabled: parent.canChange && categories.shownCount > 0
                onClicked: categories.setShownHidden(false)
            }
            Button {
                objectName: "selectShown"
                size: "sm"
                variant: "outline"
                text: "Select Shown"
                enabled: !categories.busy && categories.shownCount > 0
                onClicked: categories.selectShown()
            }
            Button {
                objectName: "clearSelection"
                size: "sm"
                variant: "outline"
                text: "Clear Selection"
                enabled: !categories.busy && categories.selectedCount > 0
                onClicked: categories.clearSelection()
            }
            Button {
                objectName: "hideSelected"
                size: "sm"
                text: "Hide Selected (" + categories.selectedCount + ")"
                enabled: parent.canChange && categories.selectedCount > 0
                onClicked: categories.setSelectedHidden(true)
            }
            Button {
                objectName: "unhideSelected"
                size: "sm"
                variant: "secondary"
                text: "Unhide Selected"
                enabled: parent.canChange && categories.selectedCount > 0
                onClicked: categories.setSelectedHidden(false)
            }
        }

        Label {
            objectName: "reorderHint"
            visible: categories.finePointer && categories.search.length > 0 && categories.totalCount > 1
            text: "Clear search to reorder categories."
            color: Theme.textMuted
            font.pixelSize: Theme.fontXs
        }

        Rectangle {
            objectName: "orderNotice"
            visible: categories.orderChanged
            width: parent.width
            height: noticeRow.implicitHeight + 2 * Theme.spacingSm
            radius: Theme.radius
            color: Theme.amberFill
            border.width: Theme.borderWidth
            border.color: Theme.amberBorder

            Row {
                id: noticeRow
                anchors.left: parent.left
                anchors.leftMargin: Theme.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacing
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Save or reset category order before changing visibility."
                    color: Theme.amber
                    font.pixelSize: Theme.fontSm
                }
                Button {
                    objectName: "saveOrder"
                    size: "sm"
                    text: categories.savingOrder ? "Saving Order…" : "Save Order (" + categories.changedCount + ")"
                    enabled: !categories.busy
                    onClicked: categories.saveOrder()
                }
                Button {
                    objectName: "resetOrder"
                    size: "sm"
                    variant: "outline"
                    text: "Reset Order"
                    enabled: !categories.busy
                    onClicked: categories.resetOrder()
                }
            }
        }
    }

    Label {
        anchors.top: controls.bottom
        anchors.topMargin: Theme.spacingLg
        anchors.horizontalCenter: parent.horizontalCenter
        visible: categories.loading
        text: "Loading categories…"
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }

    Column {
        objectName: "noCategories"
        anchors.top: controls.bottom
        anchors.topMargin: Theme.spacingLg
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !categories.loading && categories.totalCount === 0
        spacing: Theme.spacingSm
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No categories found"
            color: Theme.text
            font.pixelSize: Theme.fontLg
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Refresh this playlist first, then reload categories."
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
        }
    }

    ListView {
        id: list
        objectName: "categoryRows"
        anchors.top: controls.bottom
        anchors.topMargin: Theme.spacingMd
        anchors.bottom: footer.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: controls.width
        visible: !categories.loading && categories.totalCount > 0
        clip: true
        spacing: Theme.spacingXs
        boundsBehavior: Flickable.StopAtBounds
        model: categories

        // Where a drag would drop: the row under the pointer and which half of it.
        function dropAt(yInList) {
            const y = yInList + contentY;
            const target = itemAt(width / 2, y);
            if (!target)
                return null;
            return { id: target.categoryId, below: y - target.y > target.height / 2 };
        }
        // The end of a drag, dropped at `yInList` (negative: not dropped). The move rebuilds the
        // rows, the dragged one included, so this runs here and not in a row.
        function finishDrag(yInList) {
            dropMarker.target = null;
            const spot = yInList >= 0 ? dropAt(yInList) : null;
            if (spot && categories.acceptsDrop(spot.id))
                categories.dropOn(spot.id, spot.below);
            categories.endDrag();
        }

        delegate: Rectangle {
            id: row

            required property int index
            required property string categoryId
            required property string name
            required property bool hidden
            required property int streamCount
            required property bool selected
            required property bool dragged
            readonly property bool canChange: !categories.busy && !categories.orderChanged

            objectName: "categoryRow:" + categoryId
            width: ListView.view.width
            height: 52
            radius: Theme.radius
            opacity: dragged ? 0.6 : 1
            color: selected ? Theme.highlightFill : Theme.surface
            border.width: Theme.borderWidth
            border.color: selected ? Theme.highlightBorder : Theme.border

            Row {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacingSm
                anchors.rightMargin: Theme.spacingSm
                spacing: Theme.spacingSm

                Item {
                    id: handle
                    objectName: "dragHandle"
                    visible: categories.finePointer
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 36
                    opacity: categories.reorderAllowed ? 1 : 0.35
                    Accessible.role: Accessible.Button
                    Accessible.name: "Drag " + row.name + " to reorder"
                    Icon {
                        anchors.centerIn: parent
                        width: Theme.iconSizeSmall
                        height: Theme.iconSizeSmall
                        name: "grip"
                        color: Theme.textMuted
                    }
                    MouseArea {
                        id: dragArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: categories.reorderAllowed || categories.dragged.length > 0
                        cursorShape: categories.reorderAllowed ? Qt.OpenHandCursor : Qt.ArrowCursor
                        preventStealing: true
                        onPressed: categories.startDrag(row.categoryId)
                        onPositionChanged: mouse => {
                            if (!pressed)
                                return;
                            const p = mapToItem(list, mouse.x, mouse.y);
                            const spot = list.dropAt(p.y);
                            dropMarker.target = spot && categories.acceptsDrop(spot.id) ? spot : null;
                        }
                        onReleased: mouse => list.finishDrag(mapToItem(list, mouse.x, mouse.y).y)
                        onCanceled: list.finishDrag(-1)
                    }
                    Tip {
                        shown: dragArea.containsMouse
                        text: categories.reorderAllowed ? "Drag to reorder" : "Clear search to reorder"
                    }
                }

                T.AbstractButton {
                    id: selectBox
                    objectName: "selectCategory"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: (row.selected ? "Unselect " : "Select ") + row.name
                    Accessible.checked: row.selected
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: categories.toggleSelected(row.categoryId)
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: row.selected ? Theme.primary : Theme.transparent
                        border.width: Theme.borderWidth
                        border.color: row.selected ? Theme.primary : Theme.borderStrong
                    }
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            visible: row.selected
                            width: Theme.iconSizeSmall
                            height: Theme.iconSizeSmall
                            name: "check"
                            color: Theme.textOnPrimary
                        }
                    }
                    FocusMarker {
                        radius: Theme.radiusSmall
                    }
                }

                T.AbstractButton {
                    id: mainButton
                    objectName: "toggleCategory"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - rowToggle.width - parent.spacing
                    height: 40
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    enabled: row.canChange
                    Accessible.role: Accessible.Button
                    Accessible.name: row.name
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: categories.toggleHidden(row.categoryId)
                    background: Rectangle {
                        radius: Theme.radius
                        color: mainButton.hovered ? Theme.ghostHover : Theme.transparent
                    }
                    contentItem: Row { // qmllint disable deferred-property-id
                        spacing: Theme.spacing
                        leftPadding: Theme.spacingSm
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, mainButton.width - 220)
                            text: row.name
                            color: row.hidden ? Theme.textMuted : Theme.text
                            font.pixelSize: Theme.fontSm
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: badge.implicitWidth + 2 * Theme.spacingSm
                            height: badge.implicitHeight + 2
                            radius: Theme.radiusPill
                            color: row.hidden ? Theme.secondary : Theme.successFill
                            border.width: Theme.borderWidth
                            border.color: row.hidden ? Theme.borderStrong : Theme.successBorder
                            Label {
                                id: badge
                                anchors.centerIn: parent
                                text: row.hidden ? "Hidden" : "Visible"
                                color: row.hidden ? Theme.textSecondary : Theme.successText
                                font.pixelSize: Theme.fontXs
                            }
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.streamCount + " channels"
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontXs
                        }
                    }
                    FocusMarker {
                        radius: Theme.radius
                    }
                }

                Button {
                    id: rowToggle
                    objectName: "hideCategory"
                    anchors.verticalCenter: parent.verticalCenter
                    size: "sm"
                    variant: "outline"
                    text: row.hidden ? "Unhide" : "Hide"
                    enabled: row.canChange
                    onClicked: categories.toggleHidden(row.categoryId)
                }
            }
        }

        Rectangle {
            id: dropMarker
            property var target: null
            readonly property Item targetItem: {
                if (!target)
                    return null;
                for (let i = 0; i < list.contentItem.children.length; ++i) {
                    const c = list.contentItem.children[i];
                    if (c.categoryId === target.id)
                        return c;
                }
                return null;
            }
            parent: list.contentItem
            visible: targetItem !== null
            z: 2
            x: 0
            width: list.width
            height: 2
            color: Theme.highlightBorder
            y: targetItem ? (target.below ? targetItem.y + targetItem.height + 1 : targetItem.y - 3) : 0
        }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        anchors.left: list.left
        width: list.width
        height: summary.text.length > 0 ? summary.implicitHeight + 2 * Theme.spacing : Theme.spacing
        Label {
            id: summary
            objectName: "selectedSummary"
            anchors.verticalCenter: parent.verticalCenter
            text: categories.selectedSummary
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
        }
    }
}
