import QtQuick

// The top of a dialog: its title and description, stacked, clear of the close button.
Column {
    spacing: Theme.spacingSm
    width: parent ? parent.width - Theme.spacingXl : implicitWidth
}
