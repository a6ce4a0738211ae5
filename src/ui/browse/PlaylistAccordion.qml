pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Kelora.Controls
import Kelora.Browse

// The providers, each expandable to its categories, drawn from a PlaylistAccordionModel. Rows
// take focus with Tab; ArrowUp and ArrowDown walk them, Enter or Space chooses one.
FocusScope {
    id: root

    required property PlaylistAccordionModel accordion
    readonly property alias list: list

    function focusRow(from, step) {
        for (let i = from; i >= 0 && i < list.count; i += step) {
            if (list.model.data(list.model.index(i, 0), PlaylistAccordionModel.KindRole)
                    === PlaylistAccordionModel.Loading)
                continue;
            list.currentIndex = i;
            list.positionViewAtIndex(i, ListView.Contain);
            const row = list.itemAtIndex(i);
            if (row)
                row.forceActiveFocus(Qt.TabFocusReason);
            return;
        }
    }
    // Focus on the selected category. While its row is not there yet (its provider's categories
    // still load), focus waits on the first row and moves to it when it comes, unless the user has
    // moved on or away.
    function focusSelected() {
        focusRow(Math.max(0, root.accordion.selectedRow), 1);
        root.waitingRow = root.accordion.selectedRow < 0 ? list.currentIndex : -1;
    }
    property int waitingRow: -1
    onActiveFocusChanged: if (!activeFocus) waitingRow = -1
    function scrollTo(offset) {
        list.contentY = Math.max(0, Math.min(offset, list.contentHeight - list.height));
    }
    function revealSelected() {
        if (root.accordion.selectedRow >= 0)
            list.positionViewAtIndex(root.accordion.selectedRow, ListView.Contain);
    }

    ListView {
        id: list
        objectName: "accordionList"
        anchors.fill: parent
        anchors.topMargin: Theme.spacingXs
        anchors.bottomMargin: Theme.spacingXs
        clip: true
        focus: true
        model: root.accordion
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        onContentYChanged: root.accordion.reportScroll(Math.max(0, contentY))

        delegate: T.AbstractButton {
            id: row

            required property int index
            required property int kind
            required property string playlistId
            required property string itemId
            required property string label
            required property int count
            required property bool expanded
            required property bool selected
            required property string badge
            required property string accessibleName

            readonly property bool isHeader: kind === PlaylistAccordionModel.Header
            readonly property bool isLoading: kind === PlaylistAccordionModel.Loading
            readonly property bool isDownload: kind === PlaylistAccordionModel.Download
            readonly property int indent: isHeader ? 0 : isDownload ? Theme.spacingXl + Theme.spacingSm
                                                                   : Theme.spacingXl

            text: label
            objectName: (isHeader ? "accordionHeader:" : isLoading ? "accordionLoading:"
                         : isDownload ? "accordionDownload:" : "accordionCategory:")
                        + (isHeader || isLoading ? playlistId : playlistId + "/" + itemId)
            // Room for the focus ring, which the list clips.
            x: Theme.spacing
            width: ListView.view.width - 2 * Theme.spacing
            implicitHeight: isHeader ? Theme.navEntryHeight : isDownload ? 44 : 34
            z: activeFocus ? 1 : 0
            enabled: !isLoading
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus

            Accessible.role: isLoading ? Accessible.StaticText : Accessible.Button
            Accessible.name: accessibleName

            onClicked: {
                list.currentIndex = index;
                root.accordion.activate(index);
            }
            Keys.onReturnPressed: row.clicked()
            Keys.onEnterPressed: row.clicked()
            Keys.onUpPressed: root.focusRow(index - 1, -1)
            Keys.onDownPressed: root.focusRow(index + 1, 1)

            background: Rectangle {
                x: row.indent - Theme.spacingSm / 2
                width: row.width - x
                radius: Theme.radiusSmall
                color: row.selected ? Theme.highlightFill
                                    : row.hovered && !row.isLoading ? Theme.ghostHover : Theme.transparent
                border.width: row.selected && !row.isHeader ? Theme.borderWidth : 0
                border.color: Theme.highlightBorder
            }

            contentItem: Item { // qmllint disable deferred-property-id
                SpinningIcon {
                    id: glyph
                    visible: row.isHeader || row.isLoading
                    anchors.verticalCenter: parent.verticalCenter
                    x: row.isHeader ? 0 : row.indent
                    width: Theme.iconSizeSmall
                    height: Theme.iconSizeSmall
                    name: row.isLoading ? "refresh" : row.expanded ? "chevron-down" : "chevron-right"
                    color: row.isLoading ? Theme.textMuted : Theme.textSecondary
                    spinning: row.isLoading
                }
                Label {
                    id: labelText
                    anchors.verticalCenter: parent.verticalCenter
                    x: row.isHeader || row.isLoading ? glyph.x + glyph.width + Theme.spacingXs + 2 : row.indent
                    width: (row.isHeader ? counter.x - Theme.spacingSm
                                         : row.isDownload ? pill.x - Theme.spacingSm : parent.width) - x
                    text: row.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.isLoading ? Theme.textMuted
                           : row.selected || row.hovered || row.isHeader ? Theme.text : Theme.textSecondary
                    font.pixelSize: row.isHeader ? Theme.fontSm : Theme.fontXs + 1
                    font.weight: row.isHeader ? Font.DemiBold : row.selected ? Font.Medium : Font.Normal
                    font.italic: row.isLoading
                }
                Label {
                    id: counter
                    visible: row.isHeader
                    anchors.verticalCenter: parent.verticalCenter
                    x: parent.width - width - Theme.spacingXs
                    text: row.count
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontXs
                    Accessible.ignored: true
                }
                Rectangle {
                    id: pill
                    visible: row.isDownload
                    anchors.verticalCenter: parent.verticalCenter
                    x: parent.width - width - Theme.spacingXs
                    width: badgeText.implicitWidth + 2 * Theme.spacingSm
                    height: badgeText.implicitHeight + Theme.spacingXs
                    radius: height / 2
                    color: Theme.amberFill
                    border.width: Theme.borderWidth
                    border.color: Theme.amberBorder
                    Label {
                        id: badgeText
                        objectName: "downloadBadge"
                        anchors.centerIn: parent
                        text: row.badge
                        color: Theme.amber
                        font.pixelSize: Theme.fontXs - 1
                        font.weight: Font.DemiBold
                    }
                }
            }

            FocusMarker {
                radius: Theme.radiusSmall
            }
        }
    }

    Label {
        objectName: "accordionEmpty"
        anchors.centerIn: parent
        visible: root.accordion.empty
        text: "No playlists"
        color: Theme.textMuted
        font.pixelSize: Theme.fontSm
    }

    Connections {
        target: root.accordion
        function onScrollRequested(offset) {
            root.scrollTo(offset);
        }
        function onRevealSelected() {
            Qt.callLater(root.revealSelected); // qmllint disable type
        }
        function onSelectedRowChanged() {
            const waited = root.waitingRow;
            if (waited < 0 || root.accordion.selectedRow < 0)
                return;
            root.waitingRow = -1;
            if (root.activeFocus && list.currentIndex === waited)
                Qt.callLater(() => root.focusRow(root.accordion.selectedRow, 1)); // qmllint disable type
        }
    }

    Component.onCompleted: {
        if (root.accordion.initialScrollTop > 0)
            Qt.callLater(root.scrollTo, root.accordion.initialScrollTop); // qmllint disable type
    }
}
