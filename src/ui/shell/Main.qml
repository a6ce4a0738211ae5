import QtQuick
import Kelora.Controls
import Kelora.Shell
import Kelora.Player

// The one window. Its services come from the application as required properties.
Window {
    id: window

    required property SessionController session
    required property HostBridge host

    objectName: "main"
    title: AppInfo.name
    width: Theme.windowWidth
    height: Theme.windowHeight
    minimumWidth: Theme.windowMinimumWidth
    minimumHeight: Theme.windowMinimumHeight
    color: Theme.background
    visible: true

    AppRoot {
        objectName: "appRoot"
        anchors.fill: parent
        focus: true
        session: window.session
        host: window.host
        // Steps aside while a video fills the window from beneath the scene; keys still reach it.
        opacity: VideoStage.videoFillsWindow ? 0 : 1
    }

    Component.onCompleted: window.requestActivate()
}
