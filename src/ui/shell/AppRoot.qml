import QtQuick
import Kelora.Controls
import Kelora.Shell

// Not a bound-component file: Qt 6.4 refuses to let a Loader create bound components.
// The root of the interface: the session check, the landing page, the sign-in screens or the
// signed-in shell, as AppRootModel decides.
FocusScope {
    id: root

    required property SessionController session
    required property HostBridge host
    readonly property alias model: model
    readonly property Item screen: loader.item as Item

    AppRootModel {
        id: model
        session: root.session
    }

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (model.screen) {
            case AppRootModel.Landing:
                return landing;
            case AppRootModel.SignIn:
                return signIn;
            case AppRootModel.MainShell:
                return mainShell;
            default:
                return checking;
            }
        }
    }

    // Over every screen, until closed: a sign-in this computer could not keep.
    MessageBox {
        objectName: "storeNotice"
        kind: "notice"
        closable: true
        text: root.session.storeNotice
        width: Math.min(parent.width - 2 * Theme.spacingLg, Theme.dialogMaxWidth * 1.5)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spacingLg
        z: 1
        onCloseRequested: root.session.dismissStoreNotice()
    }

    Component {
        id: checking
        LoadingScreen {
            objectName: "checkingSession"
            focus: true
            message: "Checking session..."
        }
    }
    // The screens read root's properties and model from their creation context, which the linter
    // only follows in bound components; see the note at the top.
    // qmllint disable unqualified
    Component {
        id: landing
        LandingScreen {
            objectName: "landing"
            focus: true
            onSignIn: model.showSignIn()
            onSignUp: model.showSignUp()
        }
    }
    Component {
        id: signIn
        AuthScreen {
            objectName: "auth"
            focus: true
            session: root.session
            initialView: model.authView
            onLeave: model.showLanding()
        }
    }
    Component {
        id: mainShell
        MainFrame {
            objectName: "mainShell"
            focus: true
            host: root.host
            shell: MainShell {
                settings: Settings
                session: root.session
                host: root.host
            }
            onLogout: model.logout()
        }
    }
    // qmllint enable unqualified
}
