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

    signal choose(int row)
    signal menuRequested(int row, point at)

    function scrollTimeline(x) {
        timelineX = Math.max(0, Math.min(maxTimelineX, x));
    }
    // Keeps the focused row in view.
    function reveal() {
        if (list.count === 0 || list.height <= 0)
            return;
        list.contentY = grid.model.revealOffset(grid.model.focusedIndex, list.contentY, list.height);
    }

    clip: true

    Connections {
        target: grid.model
        // Each clock tick brings the timeline back to the current half hour.
        function onWindowChanged() {
            grid.timelineX = 0;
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

        Text {
            objectName: "guideDate"
            width: grid.channelWidth
            height: parent.height
            leftPadding: Theme.spacing
            verticalAlignment: Text.AlignVCenter
            text: grid.model.dateText
            color: Theme.text
            font.pixelSize: Theme.fontXs
            font.weight: Font.DemiBold
        }
        Item {
            x: grid.channelWidth
            width: grid.timelineView
            height: parent.height
            clip: true
            Repeater {
                model: grid.model.windowLabels
                delegate: Item {
                    required property int index
                    required property string modelData
                    x: index * 130 - grid.timelineX
                    width: 130
                    height: header.height
                    Rectangle {
                        visible: index % 2 === 0
                        width: Theme.borderWidth
                        height: parent.height
                        color: Theme.borderStrong
                    }
                    Text {
                        objectName: "guideLabel:" + index
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: Theme.spacingSm
                        text: modelData
                        color: index % 2 === 0 ? Theme.text : Theme.textMuted
                        font.pixelSize: Theme.fontXs
                        font.weight: index % 2 === 0 ? Font.DemiBold : Font.Normal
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
            onChoose: row => grid.choose(row)
            onMenuRequested: (row, at) => grid.menuRequested(row, at)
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

    Text {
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
