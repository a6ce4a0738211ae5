import QtQuick

// The line under a dialog's title.
Label {
    width: parent ? parent.width : implicitWidth
    color: Theme.textSecondary
    font.pixelSize: Theme.fontSm
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
