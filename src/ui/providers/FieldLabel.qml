import QtQuick
import Kelora.Controls

// The label above a form field.
Label {
    color: Theme.textSecondary
    font.pixelSize: Theme.fontSm
    font.weight: Font.Medium
    bottomPadding: -Theme.spacingSm
}
