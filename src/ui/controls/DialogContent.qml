import QtQuick
import QtQuick.Templates as T
import Kelora.Controls

// The box of a dialog: centred in the window, at most 512 pixels wide, over a DialogOverlay, with
// a "Close" button in its top right corner. It closes on Escape, on a click on the backdrop and
// with that button; clicks inside it stay inside. When it closes, keyboard focus goes back to
// the keyed element that had it when the dialog opened (or to `returnFocusKey` when set).
T.Popup {
    id: root

    default property alias content: body.data
    // Accessible name of the dialog, normally its title.
    property string title
    property string returnFocusKey
    property string recordedFocusKey

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Theme.dialogMaxWidth, parent ? parent.width - 2 * Theme.spacingLg : Theme.dialogMaxWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: Theme.spacingLg
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    T.Overlay.modal: DialogOverlay {}

    onAboutToShow: recordedFocusKey = returnFocusKey.length > 0 ? returnFocusKey
                                                                : FocusNavigator.focusedKey(parent)
    onClosed: FocusNavigator.returnFocus(parent, recordedFocusKey)

    background: Rectangle {
        radius: Theme.radiusLarge
        color: Theme.surface
        border.width: Theme.borderWidth
        border.color: Theme.border
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title
    }

    contentItem: Item { // qmllint disable deferred-property-id
        implicitHeight: body.implicitHeight
        implicitWidth: body.implicitWidth

        Column {
            id: body
            width: parent.width
            spacing: Theme.spacingMd
        }

        CloseButton {
            objectName: "dialogClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: -Theme.spacingSm
            anchors.rightMargin: -Theme.spacingSm
            onClicked: root.close()
        }
    }
}
