import QtQuick

// First screen until the session gate and the signed-in shell are built.
Rectangle {
    color: "#0a0e1a"
    Text {
        anchors.centerIn: parent
        text: "Kelora IPTV Player"
        color: "#ffffff"
        font.pixelSize: 28
    }
}
