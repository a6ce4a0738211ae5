import QtQuick
import QtQuick.Window

Window {
    id: window
    objectName: "main"
    title: "Kelora IPTV Player"
    width: 1400
    height: 900
    minimumWidth: 800
    minimumHeight: 600
    color: "#0a0e1a"
    visible: true

    // The waiting card stays until the interface below has finished loading.
    Loader {
        id: ui
        anchors.fill: parent
        asynchronous: true
        source: "ShellPlaceholder.qml"
        visible: status === Loader.Ready
    }

    LoadingScreen {
        anchors.fill: parent
        visible: ui.status !== Loader.Ready
    }

    Component.onCompleted: window.requestActivate()
}
