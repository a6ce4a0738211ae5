import QtQuick

// A dialog's title.
Label {
    width: parent ? parent.width : implicitWidth
    color: Theme.text
    font.pixelSize: Theme.fontLg
    font.weight: Font.DemiBold
    wrapMode: Text.Wrap
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
