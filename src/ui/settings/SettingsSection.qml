import QtQuick
import Kelora.Controls

// One titled card of the settings page; its controls go in as children, one under the other.
Panel {
    id: section

    property string title
    property string description
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 2 * Theme.spacingLg

    Column {
        id: column
        x: Theme.spacingLg
        y: Theme.spacingLg
        width: parent.width - 2 * Theme.spacingLg
        spacing: Theme.spacing

        Label {
            width: parent.width
            text: section.title
            color: Theme.text
            font.pixelSize: Theme.fontLg
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            visible: text.length > 0
            width: parent.width
            text: section.description
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
            wrapMode: Text.Wrap
        }
        Column {
            id: body
            width: parent.width
            spacing: Theme.spacing
        }
    }
}
