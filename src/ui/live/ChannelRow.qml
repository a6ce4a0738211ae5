pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Kelora.Core
import Kelora.Controls
import Kelora.Live

// One channel of the guide: the sticky cell with number, logo and name, and the programmes on
// the timeline. A click chooses the channel; the number button, a secondary click on the name or
// holding the name for 600 ms opens the channel menu instead. Its texts use native glyphs: small
// and many, they cost far less to draw that way than as distance fields while the grid scrolls.
FocusScope {
    id: row

    required property int index
    required property string rowId
    required property string channelKey
    required property string number
    required property string name
    required property string logo
    required property string streamIcon
    required property bool playing
    required property bool focused
    required property var blocks
    required property bool noGuide
    property real timelineX: 0
    property int timelineWidth: 2470
    // The grid's programme cursor (a timeline x; -1: none), drawn on this row while it has focus.
    property real cursorX: -1
    // The provider of the row, for the reminder marks.
    property string playlistId

    signal choose(int row)
    signal menuRequested(int row, point at)
    // Keyboard: Enter, and Left or Right along the programmes.
    signal activate(int row, var blocks)
    signal moveCursor(var blocks, bool forward)
    // A programme to play again from its start.
    signal catchup(int row, var start)
    // Keyboard focus came to this row another way than the grid's keys (Tab, a returning menu).
    signal focusTaken(int row)

    // OK held down (auto-repeat, as a remote sends it) opens the channel menu instead of choosing.
    property bool okDown: false
    property bool okHeld: false
    function okPressed(event) {
        if (!event.isAutoRepeat) {
            okDown = true;
            okHeld = false;
        } else if (okDown && !okHeld) {
            okHeld = true;
            menuAtCell();
        }
    }
    function okReleased(event) {
        if (event.isAutoRepeat || !okDown)
            return;
        okDown = false;
        if (!okHeld)
            row.activate(row.index, row.blocks);
    }
    function menuAtCell() {
        const at = row.mapToItem(null, 100, row.height);
        row.menuRequested(row.index, Qt.point(at.x, at.y));
    }

    objectName: "channelRow:" + rowId
    FocusKey.key: "channel:" + rowId
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.selected: playing

    Keys.onReturnPressed: event => okPressed(event)
    Keys.onEnterPressed: event => okPressed(event)
    Keys.onReleased: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            okReleased(event);
        else
            event.accepted = false;
    }
    Keys.onSpacePressed: row.activate(row.index, row.blocks)
    Keys.onMenuPressed: menuAtCell()
    onActiveFocusChanged: {
        if (activeFocus && !focused)
            row.focusTaken(row.index);
        if (!activeFocus)
            okDown = false;
    }
    // The focused row draws above its neighbours, so that its focus outline shows whole.
    z: activeFocus ? 1 : 0
    Keys.onLeftPressed: row.moveCursor(row.blocks, false)
    Keys.onRightPressed: row.moveCursor(row.blocks, true)

    Rectangle {
        anchors.fill: parent
        color: row.playing ? Theme.guideRowPlaying : row.focused ? Theme.guideRowFocused : Theme.transparent
        border.width: row.playing ? 2 : 0
        border.color: Theme.highlightBorder
    }
    FocusMarker {
        radius: 0
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.borderWidth
        color: Theme.border
        opacity: 0.5
    }

    MouseArea {
        objectName: "rowArea"
        anchors.fill: parent
        onClicked: row.choose(row.index)
    }

    // The programmes. Not clipped: the opaque channel cell covers what scrolls left of the
    // timeline and the list clips the rest, and rows without clips of their own draw in a few
    // batches instead of several per row.
    Item {
        x: 200
        width: parent.width - 200
        height: parent.height

        Item {
            x: -row.timelineX
            width: row.timelineWidth
            height: parent.height
            Repeater {
                model: row.blocks
                delegate: Rectangle {
                    id: block
                    required property var modelData
                    readonly property bool catchup: modelData.catchup === true
                    readonly property bool selected: row.activeFocus && row.cursorX >= 0
                                                     && modelData.x <= row.cursorX
                                                     && row.cursorX < modelData.x + modelData.width
                    objectName: "programme:" + modelData.start
                    x: modelData.x + 1
                    y: 3
                    width: Math.max(6, modelData.width - 2)
                    height: row.height - 6
                    radius: 4
                    // Opaque blocks without smoothed corners draw in one pass with no blending:
                    // under a software renderer most of a scrolling frame goes on filling them.
                    antialiasing: false
                    color: modelData.state === GuideBlock.Current ? Theme.guideBlockCurrent
                         : catchup ? Theme.guideBlockCatchup : Theme.guideBlock
                    border.width: selected ? 2 : Theme.borderWidth
                    border.color: selected ? Theme.focusRing
                                : modelData.state === GuideBlock.Current ? Theme.highlightBorder
                                : catchup ? Theme.guideBlockCatchupBorder : Theme.guideBlockBorder
                    Accessible.role: catchup ? Accessible.Button : Accessible.StaticText
                    Accessible.name: catchup ? "Catch-up: " + modelData.title : modelData.title

                    // A programme with a reminder set; the test on count spares the look-up while
                    // there are none.
                    readonly property bool reminded: Reminders.count > 0 && modelData.state === GuideBlock.Future
                                                     && Reminders.revision >= 0
                                                     && Reminders.has(row.playlistId, row.channelKey, modelData.start)
                    Icon {
                        objectName: "reminderMark"
                        visible: block.reminded && block.width > 28
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.spacingXs
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        name: "tv"
                        color: Theme.amber
                    }
                    Icon {
                        id: mark
                        objectName: "catchupMark"
                        visible: block.catchup && block.width > 28
                        x: Theme.spacingSm - 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        name: "catchup"
                        color: Theme.catchup
                    }
                    Label {
                        renderType: Text.NativeRendering
                        anchors.fill: parent
                        leftPadding: mark.visible ? mark.x + mark.width + Theme.spacingXs : Theme.spacingSm
                        rightPadding: Theme.spacingXs
                        verticalAlignment: Text.AlignVCenter
                        text: block.modelData.title
                        color: block.modelData.state === GuideBlock.Current ? Theme.text
                             : block.catchup ? Theme.textSecondary
                             : block.modelData.state === GuideBlock.Past ? Theme.textMuted : Theme.textSecondary
                        font.pixelSize: Theme.fontXs
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    // A past programme kept by the provider plays again from its start.
                    MouseArea {
                        anchors.fill: parent
                        enabled: block.catchup
                        visible: enabled
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.catchup(row.index, block.modelData.start)
                    }
                }
            }
        }
        Label {
            renderType: Text.NativeRendering
            visible: row.noGuide
            x: Theme.spacing
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: "No EPG data"
            color: Theme.textMuted
            font.pixelSize: Theme.fontXs
        }
    }

    // The sticky channel cell.
    Rectangle {
        width: 200
        height: parent.height
        color: row.playing ? Theme.guideRowPlaying : row.focused ? Theme.guideRowFocused : Theme.surface
        Rectangle {
            anchors.right: parent.right
            width: Theme.borderWidth
            height: parent.height
            color: Theme.border
        }

        T.AbstractButton {
            id: numberButton
            objectName: "channelNumber"
            x: Theme.spacingXs
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 24
            text: row.number
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: "Open menu for " + row.name
            background: Rectangle {
                radius: Theme.radiusSmall
                color: numberButton.hovered ? Theme.surfaceHover : Theme.transparent
            }
            contentItem: Label {
                renderType: Text.NativeRendering
                text: numberButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.textMuted
                font.pixelSize: Theme.fontXs
                elide: Text.ElideRight
            }
            onClicked: {
                const at = numberButton.mapToItem(null, numberButton.pressX, numberButton.pressY);
                row.menuRequested(row.index, Qt.point(at.x, at.y));
            }
        }

        Rectangle {
            id: logoBox
            x: numberButton.x + numberButton.width + Theme.spacingXs
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 3
            color: row.logo.length > 0 ? Theme.background : Theme.transparent
            Label {
                renderType: Text.NativeRendering
                anchors.centerIn: parent
                visible: row.logo.length > 0
                text: row.logo
                color: Theme.textMuted
                font.pixelSize: 8
                font.weight: Font.Bold
            }
            RemoteImage {
                anchors.fill: parent
                visible: row.logo.length === 0
                address: row.streamIcon
                sourceSize.width: 40
                sourceSize.height: 40
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: true
            }
        }

        Label {

            renderType: Text.NativeRendering
            id: nameText
            objectName: "channelName"
            anchors.left: logoBox.right
            anchors.leftMargin: Theme.spacingSm
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingSm
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: row.name
            color: row.playing ? Theme.text : Theme.textSecondary
            font.pixelSize: Theme.fontXs
            font.weight: row.playing ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
            maximumLineCount: 1

            MouseArea {
                id: nameArea
                objectName: "nameArea"
                property bool held: false
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                pressAndHoldInterval: 600
                onPressed: mouse => held = false
                onPressAndHold: mouse => {
                    if (mouse.button !== Qt.LeftButton)
                        return;
                    held = true;
                    const at = nameArea.mapToItem(null, mouse.x, mouse.y);
                    row.menuRequested(row.index, Qt.point(at.x, at.y));
                }
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton) {
                        const at = nameArea.mapToItem(null, mouse.x, mouse.y);
                        row.menuRequested(row.index, Qt.point(at.x, at.y));
                    } else if (!held) {
                        row.choose(row.index);
                    }
                    held = false;
                }
                onCanceled: held = false
            }
        }
    }
}
