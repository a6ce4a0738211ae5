import QtQuick
import Kelora.Controls
import Kelora.Shell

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
    }

    Component.onCompleted: window.requestActivate()
}
