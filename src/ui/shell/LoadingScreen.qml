import QtQuick

// The branded waiting card shown while the interface starts.
Rectangle {
    id: root
    color: "#0a0e1a"
    property string message: "Loading..."

    Column {
        anchors.centerIn: parent
        spacing: 14

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Kelora IPTV Player"
            color: "#ffffff"
            font.pixelSize: 32
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Version 0.9.0"
            color: "#8a94a6"
            font.pixelSize: 14
        }
        Rectangle {
            id: dot
            anchors.horizontalCenter: parent.horizontalCenter
            width: 14
            height: 14
            radius: 7
            color: "#0080ff"
            SequentialAnimation on opacity {
                running: root.visible
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 0.25; duration: 700; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 0.25; to: 1; duration: 700; easing.type: Easing.InOutQuad }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.message
            color: "#c8d0dc"
            font.pixelSize: 16
        }
    }
}
