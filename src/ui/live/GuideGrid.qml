pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Kelora.Controls
import Kelora.Live

// The programme guide: a sticky header with the date and the half-hour labels, one 32-px row per
// channel with its sticky channel cell and its programmes on the 9.5-hour timeline, and the
// now-line. Only the rows in view and five above and below exist.
FocusScope {
    id: grid

    required property LiveScreenModel model
    // How far the timeline is scrolled to the right.
    property real timelineX: 0
    readonly property int channelWidth: 200
    readonly property int rowHeight: 32
    readonly property real timelineView: Math.max(0, width - channelWidth)
    readonly property real maxTimelineX: Math.max(0, grid.model.timelineWidth - timelineView)
    readonly property alias list: list

    // The keyboard's programme cursor: a timeline x inside the chosen programme, kept while focus
    // moves between rows so that it stays on the same time; -1 while there is none.
    property real cursorX: -1

    signal choose(int row)
    signal menuRequested(int row, point at)
    signal catchup(int row, var start)

    function scrollTimeline(x) {
        timelineX = Math.max(0, Math.min(maxTimelineX, x));
    }
    // Keeps the focused row in view.
    function reveal() {
        if (list.count === 0 || list.height <= 0)
            return;
        list.contentY = grid.model.revealOffset(grid.model.focusedIndex, list.contentY, list.height);
    }

    // The programme of `blocks` under the cursor, or -1.
    function blockAt(blocks, x) {
        for (let i = 0; i < blocks.length; ++i)
            if (blocks[i].x <= x && x < blocks[i].x + blocks[i].width)
                return i;
        return -1;
    }
    // Moves the programme cursor along a row's blocks (the first in view when there is none yet)
    // and scrolls the timeline to show it.
    function moveCursor(blocks, forward) {
        if (blocks.length === 0)
            return;
        let i = grid.cursorX < 0 ? -1 : blockAt(blocks, grid.cursorX);
        if (i < 0) {
            i = blocks.findIndex(b => b.x + b.width > grid.timelineX);
            if (i < 0)
                i = blocks.length - 1;
        } else {
            i = Math.max(0, Math.min(blocks.length - 1, i + (forward ? 1 : -1)));
        }
        const b = blocks[i];
        grid.cursorX = b.x + Math.min(b.width / 2, Math.max(1, grid.timelineView / 2));
        if (b.x < grid.timelineX)
            scrollTimeline(b.x);
        else if (b.x + b.width > grid.timelineX + grid.timelineView)
            scrollTimeline(Math.min(b.x, b.x + b.width - grid.timelineView));
    }
    // Enter on a row: the programme under the cursor plays again when it can, else the channel.
    function activate(row, blocks) {
        const i = grid.cursorX < 0 ? -1 : blockAt(blocks, grid.cursorX);
        if (i >= 0 && blocks[i].catchup)
            grid.catchup(row, blocks[i].start);
        else
            grid.choose(row);
    }
    // Days: the buttons give focus back to the rows, so the keyboard never loses its place.
    function moveDay(step) {
        if (step < 0)
            grid.model.previousDay();
        else if (step > 0)
            grid.model.nextDay();
        else
            grid.model.today();
        if (!grid.activeFocus)
            list.forceActiveFocus();
    }

    clip: true

    // Rows in one screenful of the list, for Page Up and Page Down.
    function pageRows() {
        return Math.max(1, Math.floor(list.height / grid.rowHeight) - 1);
    }
    // Moves the focused row and gives keyboard focus to it, kept in view.
    function moveFocus(delta) {
        grid.model.moveFocus(delta);
        focusRow();
    }
    function focusRow() {
        reveal();
        list.forceLayout();
        const row = list.itemAtIndex(grid.model.focusedIndex);
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason);
        else
            list.forceActiveFocus(Qt.TabFocusReason);
    }

    // Rows: arrows, Page keys, Home and End; with Ctrl the Page keys and Home go through the days.
    // The menu key opens the focused row's channel menu.
    Keys.onPressed: event => {
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0;
        if (ctrl && event.key === Qt.Key_PageUp)
            moveDay(-1);
        else if (ctrl && event.key === Qt.Key_PageDown)
            moveDay(1);
        else if (ctrl && event.key === Qt.Key_Home)
            moveDay(0);
        else if (event.key === Qt.Key_Up)
            moveFocus(-1);
        else if (event.key === Qt.Key_Down)
            moveFocus(1);
        else if (event.key === Qt.Key_PageUp)
            moveFocus(-pageRows());
        else if (event.key === Qt.Key_PageDown)
            moveFocus(pageRows());
        else if (event.key === Qt.Key_Home)
            moveFocus(-grid.model.channelCount);
        else if (event.key === Qt.Key_End)
            moveFocus(grid.model.channelCount);
        else if (event.key === Qt.Key_Menu && grid.model.hasFocused)
            openFocusedMenu();
        else
            return;
        event.accepted = true;
    }
    function openFocusedMenu() {
        focusRow();
        const row = list.itemAtIndex(grid.model.focusedIndex);
        const at = row ? row.mapToItem(null, grid.channelWidth / 2, grid.rowHeight) : undefined;
        grid.menuRequested(grid.model.focusedIndex, at ? Qt.point(at.x, at.y) : Qt.point(0, 0));
    }

    Connections {
        target: grid.model
        property real origin: 0
        // Each clock tick brings the now-window back to the current half hour; a day keeps its
        // scroll until another day is shown.
        function onWindowChanged() {
            const moved = grid.model.windowOrigin !== origin;
            origin = grid.model.windowOrigin;
            if (grid.model.dayOffset === 0 || moved) {
                grid.timelineX = 0;
                grid.scrollTimeline(grid.model.scrollStart);
            }
            if (moved)
                grid.cursorX = -1;
        }
        function onFocusChanged() {
            grid.reveal();
        }
        function onRowsChanged() {
            grid.reveal();
        }
    }
    onHeightChanged: reveal()

    // The sticky header row.
    Rectangle {
        id: header
        objectName: "guideHeader"
        width: parent.width
        height: grid.rowHeight
        z: 2
        color: Theme.surface

        Item {
            objectName: "guideDay"
            width: grid.channelWidth
            height: parent.height

            IconButton {
                id: previousDay
                objectName: "previousDay"
                x: Theme.spacingXs
                anchors.verticalCenter: parent.verticalCenter
                width: 26
                height: 26
                iconName: "chevron-left"
                text: "Previous day"
                tooltip: "Previous day (Ctrl+Page Up)"
                enabled: grid.model.canGoBack
                focusPolicy: Qt.NoFocus
                onClicked: grid.moveDay(-1)
            }
            Label {
                objectName: "guideDate"
                anchors.left: previousDay.right
                anchors.right: nextDay.left
                height: parent.height
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: grid.model.dateText
                color: grid.model.dayOffset === 0 ? Theme.text : Theme.catchup
                font.pixelSize: Theme.fontXs
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            IconButton {
                id: nextDay
                objectName: "nextDay"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingXs
                anchors.verticalCenter: parent.verticalCenter
                width: 26
                height: 26
                iconName: "chevron-right"
                text: "Next day"
                tooltip: "Next day (Ctrl+Page Down)"
                enabled: grid.model.canGoForward
                focusPolicy: Qt.NoFocus
                onClicked: grid.moveDay(1)
            }
        }
        Item {
            x: grid.channelWidth
            width: grid.timelineView
            height: parent.height
            clip: true
            Repeater {
                model: grid.model.windowLabels
                delegate: Item {
                    id: slot
                    required property int index
                    required property string modelData
                    x: index * 130 - grid.timelineX
                    width: 130
                    height: header.height
                    Rectangle {
                        visible: slot.index % 2 === 0
                        width: Theme.borderWidth
                        height: parent.height
                        color: Theme.borderStrong
                    }
                    Label {
                        objectName: "guideLabel:" + slot.index
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: Theme.spacingSm
                        text: slot.modelData
                        color: slot.index % 2 === 0 ? Theme.text : Theme.textMuted
                        font.pixelSize: Theme.fontXs
                        font.weight: slot.index % 2 === 0 ? Font.DemiBold : Font.Normal
                    }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Theme.borderWidth
            color: Theme.border
        }

        // Back to the now-window from another day, on its own patch of the header.
        Rectangle {
            visible: grid.model.dayOffset !== 0
            anchors.right: parent.right
            width: nowButton.width + 2 * Theme.spacingSm
            height: parent.height - Theme.borderWidth
            color: Theme.surface
            Rectangle {
                width: Theme.borderWidth
                height: parent.height
                color: Theme.border
            }
            Button {
                id: nowButton
                objectName: "guideNow"
                anchors.centerIn: parent
                height: 26
                size: "sm"
                variant: "secondary"
                text: "Now"
                Accessible.description: "Back to the guide of now (Ctrl+Home)"
                focusPolicy: Qt.NoFocus
                onClicked: grid.moveDay(0)
            }
        }
    }

    ListView {
        id: list
        objectName: "guideRows"
        anchors.top: header.bottom
        anchors.bottom: hbar.top
        width: parent.width
        clip: true
        focus: true
        model: grid.model.rows
        reuseItems: true
        cacheBuffer: 5 * grid.rowHeight
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        activeFocusOnTab: false
        delegate: ChannelRow {
            width: ListView.view.width
            height: grid.rowHeight
            timelineX: grid.timelineX
            timelineWidth: grid.model.timelineWidth
            cursorX: grid.cursorX
            playlistId: grid.model.playlistId
            onChoose: row => grid.choose(row)
            onActivate: (row, blocks) => grid.activate(row, blocks)
            onMoveCursor: (blocks, forward) => grid.moveCursor(blocks, forward)
            onCatchup: (row, start) => grid.catchup(row, start)
            onMenuRequested: (row, at) => grid.menuRequested(row, at)
            onFocusTaken: row => grid.model.focusedIndex = row
        }

        T.ScrollBar.vertical: T.ScrollBar {
            id: vbar
            policy: T.ScrollBar.AsNeeded
            width: 8
            contentItem: Rectangle {
                radius: 4
                color: Theme.borderStrong
                opacity: vbar.active ? 1 : 0.5
            }
        }

        WheelHandler {
            acceptedModifiers: Qt.ShiftModifier
            onWheel: event => grid.scrollTimeline(grid.timelineX - event.angleDelta.y)
        }
        WheelHandler {
            orientation: Qt.Horizontal
            onWheel: event => grid.scrollTimeline(grid.timelineX - event.angleDelta.x)
        }
    }

    Label {
        objectName: "guideEmpty"
        visible: list.count === 0
        anchors.centerIn: list
        text: grid.model.emptyText
        color: Theme.textMuted
        font.pixelSize: Theme.fontSm
    }

    T.ScrollBar {
        id: hbar
        objectName: "timelineScroll"
        anchors.bottom: parent.bottom
        x: grid.channelWidth
        width: grid.timelineView
        height: 8
        orientation: Qt.Horizontal
        policy: T.ScrollBar.AlwaysOn
        size: grid.model.timelineWidth > 0 ? Math.min(1, grid.timelineView / grid.model.timelineWidth) : 1
        position: grid.model.timelineWidth > 0 ? grid.timelineX / grid.model.timelineWidth : 0
        onPositionChanged: if (pressed) grid.scrollTimeline(position * grid.model.timelineWidth)
        contentItem: Rectangle {
            radius: 4
            color: Theme.borderStrong
        }
    }

    // The now-line over the header and the rows.
    Item {
        objectName: "nowLine"
        readonly property real lineX: grid.channelWidth + grid.model.nowX - grid.timelineX
        visible: list.count > 0 && lineX >= grid.channelWidth && lineX <= grid.width
        x: lineX - 1
        width: 2
        height: list.y + list.height
        z: 3
        Rectangle {
            anchors.fill: parent
            color: Theme.nowLine
        }
        Rectangle {
            x: -3
            y: 0
            width: 8
            height: 8
            radius: 4
            color: Theme.nowLine
        }
    }
}
