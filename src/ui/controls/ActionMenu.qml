pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Kelora.Controls

// A small menu of actions over the whole window. `items`: [{id, label, tone ("default", "muted"
// or "danger"), icon, iconColor, disabled}]. Opened at a point of the window (scene
// coordinates) it keeps inside the window; without a point it is centred. A click beside it
// closes it, Escape closes it before any other key handler sees the key, and focus goes back to
// the element named by `returnFocusKey`. The keyboard starts on the first enabled entry; the
// arrows (and Tab) walk the entries, Enter chooses one. Give it the window's content item as parent
// (`parent: someItem.Window.contentItem`) so that it covers the whole window.
Item {
    id: menu

    property bool open: false
    property string title
    property var items: []
    property point anchorPoint
    property bool anchored: false
    property string returnFocusKey
    readonly property int menuWidth: 208
    readonly property alias box: box

    signal activated(string itemId)

    function popup(point, focusKey) {
        anchored = point !== undefined && point !== null;
        if (anchored)
            anchorPoint = point;
        returnFocusKey = focusKey ?? "";
        open = true;
        box.forceActiveFocus(Qt.PopupFocusReason);
        FocusNavigator.cycle(column, true);
    }
    function close() {
        if (!open)
            return;
        open = false;
        if (returnFocusKey.length > 0)
            FocusNavigator.returnFocus(menu, returnFocusKey);
    }

    function focusEnd(last) {
        const items = [];
        for (let i = 0; i < column.children.length; ++i) {
            const c = column.children[i];
            if (c.activeFocusOnTab && c.visible && c.enabled)
                items.push(c);
        }
        if (items.length > 0)
            items[last ? items.length - 1 : 0].forceActiveFocus(Qt.TabFocusReason);
    }

    anchors.fill: parent
    visible: open
    z: 1000

    // The backdrop: a click closes the menu, a secondary click does nothing.
    MouseArea {
        objectName: "actionMenuBackdrop"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                menu.close();
        }
    }

    KeyListener {
        ahead: true
        active: menu.open
        onPressed: event => {
            if (event.name === "Escape") {
                event.accepted = true;
                menu.close();
            }
        }
    }

    Rectangle {
        id: box
        objectName: "actionMenu"
        x: menu.anchored ? Math.min(menu.anchorPoint.x, Math.max(12, menu.width - 220))
                         : Math.round((menu.width - width) / 2)
        y: menu.anchored ? Math.min(menu.anchorPoint.y, Math.max(12, menu.height - 170))
                         : Math.round((menu.height - height) / 2)
        width: menu.menuWidth
        height: column.implicitHeight + 2 * Theme.spacingXs
        radius: Theme.radius
        color: Theme.surfaceRaised
        border.width: Theme.borderWidth
        border.color: Theme.borderStrong
        activeFocusOnTab: false
        Accessible.role: Accessible.PopupMenu
        Accessible.name: menu.title

        // The entries, and nothing under the menu, take the keyboard while it is open.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Up || event.key === Qt.Key_Backtab)
                FocusNavigator.cycle(column, false);
            else if (event.key === Qt.Key_Down || event.key === Qt.Key_Tab)
                FocusNavigator.cycle(column, true);
            else if (event.key === Qt.Key_Home || event.key === Qt.Key_End)
                menu.focusEnd(event.key === Qt.Key_End);
            else
                return;
            event.accepted = true;
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
        }

        Column {
            id: column
            x: Theme.spacingXs
            y: Theme.spacingXs
            width: parent.width - 2 * Theme.spacingXs

            Label {
                width: parent.width
                leftPadding: Theme.spacingSm
                topPadding: Theme.spacingXs
                bottomPadding: Theme.spacingXs
                text: menu.title
                visible: text.length > 0
                color: Theme.textMuted
                font.pixelSize: Theme.fontXs
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            Repeater {
                model: menu.items
                delegate: T.AbstractButton {
                    id: entry
                    required property var modelData
                    objectName: "actionMenuItem:" + modelData.id
                    width: column.width
                    implicitHeight: Theme.buttonHeightSmall
                    text: modelData.label
                    enabled: !modelData.disabled
                    opacity: enabled ? 1 : 0.5
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: text
                    Keys.onReturnPressed: entry.clicked()
                    Keys.onEnterPressed: entry.clicked()
                    onClicked: menu.activated(modelData.id)

                    readonly property color toneColor: modelData.tone === "muted" ? Theme.textMuted
                                                      : modelData.tone === "danger" ? Theme.dangerText
                                                                                    : Theme.text
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: entry.hovered || entry.activeFocus ? Theme.surfaceHover : Theme.transparent
                    }
                    FocusMarker {
                        radius: Theme.radiusSmall
                    }
                    contentItem: Row {
                        leftPadding: Theme.spacingSm
                        spacing: Theme.spacingSm
                        Item {
                            width: Theme.iconSizeSmall
                            height: entry.height
                            Icon {
                                anchors.centerIn: parent
                                width: Theme.iconSizeSmall
                                height: Theme.iconSizeSmall
                                visible: (entry.modelData.icon ?? "").length > 0
                                name: entry.modelData.icon ?? ""
                                color: entry.modelData.iconColor ?? entry.toneColor
                            }
                        }
                        // A long programme title in an entry ends in an ellipsis inside the menu.
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            width: entry.width - Theme.iconSizeSmall - 2 * Theme.spacingSm - Theme.spacingXs
                            text: entry.text
                            elide: Text.ElideRight
                            color: entry.toneColor
                            font.pixelSize: Theme.fontSm
                        }
                    }
                }
            }
        }
    }
}
