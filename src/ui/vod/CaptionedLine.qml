import QtQuick
import Kelora.Controls

// One line of the hero: a bold caption and a provider's text beside it, both plain.
Row {
    id: line

    property string caption
    property string text

    spacing: Theme.spacingXs

    Label {
        id: captionLabel
        text: line.caption
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSm
        font.bold: true
    }
    Label {
        width: line.width - captionLabel.width - line.spacing
        text: line.text
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSm
        elide: Text.ElideRight
    }
}
