pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Controls
import Kelora.Shell

// Sign in, sign up and password reset. AuthViewModel holds the fields, the rules and the texts;
// this file lays them out. The first field that blocks a submit takes focus and shows why.
FocusScope {
    id: root

    required property SessionController session
    property string initialView: "login"
    readonly property alias viewModel: vm

    // Escape: out of the reset view to sign-in, else out of the screen (to the landing page).
    signal leave()

    // Tab follows reading order: the fields, the submit button, then the links ("Forgot
    // password?" sits beside the password's label but comes after the form).
    function moveTab(forward) {
        const order = [];
        let at = -1;
        for (const item of [email, password, confirm, submit, forgot, switchLink]) {
            if (!item.visible || !item.enabled)
                continue;
            if (item.activeFocus)
                at = order.length;
            order.push(item);
        }
        const next = at < 0 ? 0 : (at + (forward ? 1 : order.length - 1)) % order.length;
        order[next].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

    KeyListener {
        onPressed: event => {
            if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                event.accepted = true;
                root.moveTab(event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier) === 0);
                return;
            }
            if (event.name !== "Escape" && event.key !== Qt.Key_Back)
                return;
            event.accepted = true;
            if (!vm.back())
                root.leave();
        }
    }

    AuthViewModel {
        id: vm
        session: root.session
        initialView: root.initialView
        onViewChanged: email.forceActiveFocus()
        onInvalidFieldChanged: {
            if (vm.invalidField === "email")
                email.forceActiveFocus();
            else if (vm.invalidField === "password")
                password.forceActiveFocus();
            else if (vm.invalidField === "confirm")
                confirm.forceActiveFocus();
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ScrollPage {
        id: page
        anchors.fill: parent
        contentHeight: Math.max(height, form.implicitHeight + 2 * Theme.spacingXxl)

        Column {
            id: form
            width: Math.min(420, page.width - 2 * Theme.spacingLg)
            x: (page.width - width) / 2
            y: Math.max(Theme.spacingXxl, (page.height - implicitHeight) / 2)
            spacing: Theme.spacingLg

            Column {
                width: parent.width
                spacing: Theme.spacingSm
                Logo {
                    anchors.horizontalCenter: parent.horizontalCenter
                    pixelSize: 48
                }
                Label {
                    objectName: "authTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: vm.title
                    color: Theme.text
                    font.pixelSize: Theme.font2xl
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: vm.subtitle
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                }
            }

            Panel {
                width: parent.width
                height: fields.implicitHeight + 2 * Theme.spacingLg

                Column {
                    id: fields
                    x: Theme.spacingLg
                    y: Theme.spacingLg
                    width: parent.width - 2 * Theme.spacingLg
                    spacing: Theme.spacingMd

                    MessageBox {
                        objectName: "authError"
                        width: parent.width
                        kind: "error"
                        text: vm.errorMessage
                    }
                    MessageBox {
                        objectName: "authSuccess"
                        width: parent.width
                        kind: "success"
                        text: vm.successMessage
                    }

                    FieldLabel {
                        text: "Email"
                    }
                    TextField {
                        id: email
                        objectName: "authEmail"
                        width: parent.width
                        focus: true
                        label: "Email"
                        placeholderText: "you@example.com"
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        invalid: vm.invalidField === "email"
                        text: vm.email
                        onTextEdited: vm.email = text
                        onAccepted: vm.submit()
                    }
                    FieldHint {
                        shown: vm.invalidField === "email"
                        text: vm.fieldHint
                    }

                    Item {
                        visible: vm.view !== "forgot"
                        width: parent.width
                        height: Math.max(passwordLabel.implicitHeight, forgot.implicitHeight)
                        FieldLabel {
                            id: passwordLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Password"
                        }
                        LinkButton {
                            id: forgot
                            objectName: "authForgot"
                            visible: vm.view === "login"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Forgot password?"
                            font.pixelSize: Theme.fontXs
                            onClicked: vm.switchView("forgot")
                        }
                    }
                    TextField {
                        id: password
                        objectName: "authPassword"
                        visible: vm.view !== "forgot"
                        width: parent.width
                        label: "Password"
                        placeholderText: "••••••••"
                        echoMode: TextInput.Password
                        invalid: vm.invalidField === "password"
                        text: vm.password
                        onTextEdited: vm.password = text
                        onAccepted: vm.submit()
                    }
                    FieldHint {
                        shown: vm.invalidField === "password"
                        text: vm.fieldHint
                    }

                    FieldLabel {
                        visible: vm.view === "signup"
                        text: "Confirm Password"
                    }
                    TextField {
                        id: confirm
                        objectName: "authConfirm"
                        visible: vm.view === "signup"
                        width: parent.width
                        label: "Confirm Password"
                        placeholderText: "••••••••"
                        echoMode: TextInput.Password
                        invalid: vm.invalidField === "confirm"
                        text: vm.confirmPassword
                        onTextEdited: vm.confirmPassword = text
                        onAccepted: vm.submit()
                    }
                    FieldHint {
                        shown: vm.invalidField === "confirm"
                        text: vm.fieldHint
                    }

                    Button {
                        id: submit
                        objectName: "authSubmit"
                        width: parent.width
                        text: vm.submitText
                        enabled: !vm.busy
                        onClicked: vm.submit()
                    }

                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: Theme.spacingXs
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: vm.prompt
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontSm
                        }
                        LinkButton {
                            id: switchLink
                            objectName: "authSwitch"
                            anchors.verticalCenter: parent.verticalCenter
                            text: vm.promptLink
                            onClicked: vm.switchView(vm.promptTarget)
                        }
                    }
                }
            }
        }
    }

    component FieldLabel: Label {
        color: Theme.text
        font.pixelSize: Theme.fontSm
        font.weight: Font.Medium
    }
    component FieldHint: Label {
        property bool shown: false
        visible: shown && text.length > 0
        width: parent ? parent.width : implicitWidth
        wrapMode: Text.Wrap
        color: Theme.dangerText
        font.pixelSize: Theme.fontXs
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
