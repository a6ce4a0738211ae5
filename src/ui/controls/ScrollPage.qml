import QtQuick
import QtQuick.Templates as T

// A full-window page that scrolls vertically: with the wheel, with the arrow, Page and Home/End
// keys, and by itself so that the control that receives keyboard focus is in view.
Flickable {
    id: page

    // Scroll step of the arrow keys.
    property int step: Theme.gridStep

    function scrollTo(y) {
        contentY = Math.max(0, Math.min(y, contentHeight - height));
    }
    // Brings `item` (inside the page) into view with a small margin, moving as little as needed.
    function reveal(item) {
        if (!item || height <= 0)
            return;
        let inside = false;
        for (let p = item; p; p = p.parent)
            if (p === contentItem) {
                inside = true;
                break;
            }
        if (!inside)
            return;
        const r = item.mapToItem(contentItem, 0, 0, item.width, item.height);
        const margin = Theme.spacingLg;
        if (r.y - margin < contentY)
            scrollTo(r.y - margin);
        else if (r.y + r.height + margin > contentY + height)
            scrollTo(r.y + r.height + margin - height);
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    interactive: contentHeight > height

    Keys.onUpPressed: scrollTo(contentY - step)
    Keys.onDownPressed: scrollTo(contentY + step)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_PageUp)
            scrollTo(contentY - height * 0.9);
        else if (event.key === Qt.Key_PageDown)
            scrollTo(contentY + height * 0.9);
        else if (event.key === Qt.Key_Home)
            scrollTo(0);
        else if (event.key === Qt.Key_End)
            scrollTo(contentHeight);
        else
            return;
        event.accepted = true;
    }

    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            page.reveal(page.Window.window.activeFocusItem);
        }
    }

    T.ScrollBar.vertical: T.ScrollBar {
        id: bar
        policy: page.interactive ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOff
        padding: 2
        contentItem: Rectangle {
            implicitWidth: 6
            radius: 3
            color: Theme.borderStrong
            opacity: bar.active ? 1 : 0.4
        }
    }
}
