import QtQuick

// The top of a dialog: its title and description, stacked.
Column {
    spacing: Theme.spacingSm
    width: parent ? parent.width : implicitWidth
}
