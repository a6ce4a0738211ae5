import QtQuick

// The backdrop behind an open dialog: black at 80% over the whole window.
Rectangle {
    color: Theme.backdrop
}
