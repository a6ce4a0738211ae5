import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Shell
import Kelora.Test

// The root, landing and sign-in screens against the real account server, driven by keys and
// clicks.
TestCase {
    id: tc
    name: "AppRoot"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    readonly property string password: "correct horse 8"

    Component {
        id: rootComponent
        AppRoot {
            width: tc.width
            height: tc.height
            focus: true
            host: TestServices.host
        }
    }

    function init() {
        TestServices.signOut();
    }
    function cleanupTestCase() {
        TestServices.signOut();
    }

    function makeRoot(session) {
        const root = createTemporaryObject(rootComponent, tc, { session: session || TestServices.session });
        root.forceActiveFocus();
        tryVerify(() => root.model.screen !== AppRootModel.CheckingSession);
        return root;
    }
    function item(root, name) {
        return findChild(root, name);
    }
    function typeText(text) {
        for (const c of text)
            keyClick(c);
    }
    function typeInto(root, name, text) {
        mouseClick(item(root, name));
        typeText(text);
    }
    function openAuth(root, button) {
        compare(root.model.screen, AppRootModel.Landing);
        mouseClick(item(root, button));
        compare(root.model.screen, AppRootModel.SignIn);
        return root.screen.viewModel;
    }
    function focused() {
        return tc.Window.activeFocusItem;
    }
    // Every text the submit button shows from now on; a loopback server may answer before the
    // next line of a test runs, so the busy look is checked after the fact.
    function recordSubmitTexts(root) {
        const texts = [];
        const submit = item(root, "authSubmit");
        submit.textChanged.connect(() => texts.push(submit.text + (submit.enabled ? "" : " (disabled)")));
        return texts;
    }

    function test_signUpThenSignOutReturnsToTheForm() {
        const root = makeRoot();
        const vm = openAuth(root, "landingSignUp");
        compare(vm.view, "signup");
        typeInto(root, "authEmail", TestServices.newEmail());
        typeInto(root, "authPassword", password);
        typeInto(root, "authConfirm", password);
        const texts = recordSubmitTexts(root);
        keyClick(Qt.Key_Return);
        tryCompare(root.model, "screen", AppRootModel.MainShell, 20000);
        verify(texts.includes("Creating account... (disabled)"), texts.join());

        // A new account has no playlists: the add form opens by itself, with a way to log out.
        tryVerify(() => item(root, "formLogout") && item(root, "formLogout").visible, 20000);
        mouseClick(item(root, "formLogout"));
        tryCompare(root.model, "screen", AppRootModel.SignIn);
        // The view chosen on the landing page is kept for the run.
        compare(root.screen.viewModel.view, "signup");
        compare(root.screen.viewModel.email, "");
        compare(root.screen.viewModel.password, "");
    }

    function test_restoredSessionSignsOutToTheLanding() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccount(email, password));
        const first = makeRoot();
        openAuth(first, "landingSignIn");
        typeInto(first, "authEmail", email);
        typeInto(first, "authPassword", password);
        keyClick(Qt.Key_Return);
        tryCompare(first.model, "screen", AppRootModel.MainShell, 20000);
        first.destroy();

        // As after a restart: the stored session is restored and the shell shows at once.
        const root = makeRoot(TestServices.restartedSession());
        compare(root.model.screen, AppRootModel.MainShell);
        tryVerify(() => item(root, "formLogout") && item(root, "formLogout").visible, 20000);
        mouseClick(item(root, "formLogout"));
        tryCompare(root.model, "screen", AppRootModel.Landing);
    }

    function test_serverRefusalShowsItsMessage_data() {
        const longPassword = "x".repeat(300);
        return [
            { tag: "sign-in, wrong password", button: "landingSignIn", taken: true,
              fields: { authPassword: "not the password" }, message: "Failed to authenticate." },
            { tag: "sign-in, field message", button: "landingSignIn", taken: true,
              fields: { authPassword: longPassword }, message: "The length must be between 1 and 255." },
            { tag: "sign-up, e-mail taken", button: "landingSignUp", taken: true,
              fields: { authPassword: password, authConfirm: password }, message: "Value must be unique." },
            { tag: "reset, e-mail the server refuses", button: "landingSignIn", forgot: true,
              email: "viewer@localhost", fields: {}, message: "Must be a valid email address." },
        ];
    }
    function test_serverRefusalShowsItsMessage(data) {
        const email = data.email || TestServices.newEmail();
        if (data.taken)
            verify(TestServices.createAccount(email, password));
        const root = makeRoot();
        const vm = openAuth(root, data.button);
        if (data.forgot)
            mouseClick(item(root, "authForgot"));
        typeInto(root, "authEmail", email);
        for (const name in data.fields)
            typeInto(root, name, data.fields[name]);
        let wasBusy = vm.busy;
        vm.busyChanged.connect(() => wasBusy = wasBusy || vm.busy);
        keyClick(Qt.Key_Return);
        tryVerify(() => wasBusy && !vm.busy, 20000);
        compare(item(root, "authError").visible, true);
        compare(vm.errorMessage, data.message);
        compare(root.model.screen, AppRootModel.SignIn);
        // The form stays as it was.
        compare(vm.email, email);
        verify(item(root, "authSubmit").enabled);
    }

    function test_shortPasswordIsRefusedLocally() {
        const email = TestServices.newEmail();
        const root = makeRoot();
        const vm = openAuth(root, "landingSignUp");
        typeInto(root, "authEmail", email);
        typeInto(root, "authPassword", "seven77");
        typeInto(root, "authConfirm", "different");
        keyClick(Qt.Key_Return);
        verify(!vm.busy);
        compare(vm.errorMessage, "Password must be at least 8 characters");
        verify(item(root, "authError").visible);
        // Nothing reached the server: the address is still free.
        verify(TestServices.createAccount(email, password));
    }

    function test_incompleteFormIsNotSent_data() {
        return [
            { tag: "empty e-mail", email: "", invalid: "email", hint: "Please fill out this field." },
            { tag: "malformed e-mail", email: "viewer@", invalid: "email", hint: "Please enter a valid email address." },
            { tag: "empty password", email: "viewer@example.com", invalid: "password", hint: "Please fill out this field." },
        ];
    }
    function test_incompleteFormIsNotSent(data) {
        const root = makeRoot();
        const vm = openAuth(root, "landingSignIn");
        typeInto(root, "authEmail", data.email);
        mouseClick(item(root, "authSubmit"));
        verify(!vm.busy);
        compare(vm.invalidField, data.invalid);
        compare(vm.fieldHint, data.hint);
        verify(item(root, data.invalid === "email" ? "authEmail" : "authPassword").activeFocus);
    }

    function test_linksClearTheFields_data() {
        return [
            { tag: "login to forgot and back", start: "landingSignIn", links: ["authForgot", "authSwitch"], view: "login" },
            { tag: "login to sign-up", start: "landingSignIn", links: ["authSwitch"], view: "signup" },
            { tag: "sign-up to login", start: "landingSignUp", links: ["authSwitch"], view: "login" },
        ];
    }
    function test_linksClearTheFields(data) {
        const root = makeRoot();
        const vm = openAuth(root, data.start);
        typeInto(root, "authEmail", "viewer@example.com");
        typeInto(root, "authPassword", "short");
        if (vm.view === "signup") {
            typeInto(root, "authConfirm", "other");
            keyClick(Qt.Key_Return);
            verify(vm.errorMessage.length > 0);
        }
        for (const link of data.links)
            mouseClick(item(root, link));
        compare(vm.view, data.view);
        compare(item(root, "authEmail").text, "");
        compare(item(root, "authPassword").text, "");
        compare(vm.confirmPassword, "");
        compare(vm.errorMessage, "");
        verify(!item(root, "authError").visible);
    }

    function test_resetRequestShowsTheGreenBox() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccount(email, password));
        const root = makeRoot();
        const vm = openAuth(root, "landingSignIn");
        mouseClick(item(root, "authForgot"));
        typeInto(root, "authEmail", email);
        const texts = recordSubmitTexts(root);
        keyClick(Qt.Key_Return);
        tryCompare(vm, "successMessage", "Password reset email sent. Check your inbox.", 20000);
        verify(texts.includes("Sending... (disabled)"), texts.join());
        verify(item(root, "authSuccess").visible);
        compare(item(root, "authEmail").text, email);
    }

    // Keyboard only: Tab, Shift+Tab, arrows and Enter reach everything, and the control that
    // has focus always shows it.
    function test_keyboardOnly() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccount(email, password));
        const root = makeRoot();
        const expectFocus = name => {
            tryVerify(() => focused() && focused().objectName === name, 5000, "focus on " + name);
            tryVerify(() => TestServices.showsFocus(focused()), 5000, name + " shows focus");
        };

        keyClick(Qt.Key_Tab);
        expectFocus("landingSignIn");
        keyClick(Qt.Key_Tab);
        expectFocus("landingSignUp");
        // The arrows scroll the page; focus stays where it is.
        const page = findChild(root.screen, "landingPage");
        keyClick(Qt.Key_Down);
        verify(page.contentY > 0);
        expectFocus("landingSignUp");
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        expectFocus("landingSignIn");
        verify(page.contentY >= 0);
        keyClick(Qt.Key_Return);
        compare(root.model.screen, AppRootModel.SignIn);

        // Reading order: the fields, the submit button, then the links.
        expectFocus("authEmail");
        typeText(email);
        keyClick(Qt.Key_Tab);
        expectFocus("authPassword");
        typeText("wrong password");
        keyClick(Qt.Key_Tab);
        expectFocus("authSubmit");
        keyClick(Qt.Key_Tab);
        expectFocus("authForgot");
        keyClick(Qt.Key_Tab);
        expectFocus("authSwitch");
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        expectFocus("authForgot");
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        expectFocus("authSubmit");
        keyClick(Qt.Key_Return);
        tryVerify(() => root.screen.viewModel.errorMessage === "Failed to authenticate.", 20000);
        expectFocus("authSubmit");

        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        expectFocus("authPassword");
        keyClick(Qt.Key_A, Qt.ControlModifier);
        typeText(password);
        keyClick(Qt.Key_Return);
        tryCompare(root.model, "screen", AppRootModel.MainShell, 20000);

        // The first-provider form takes focus in its name field; Logout is just before it.
        expectFocus("nameField");
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        expectFocus("formLogout");
        keyClick(Qt.Key_Return);
        tryCompare(root.model, "screen", AppRootModel.SignIn);
    }
}
