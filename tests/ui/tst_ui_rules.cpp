#include "account/account_client.h"
#include "account/session_controller.h"
#include "account/session_store.h"
#include "account/stored_session.h"
#include "account_server.h"
#include "fixture_server.h"
#include "host/host_bridge.h"
#include "platform/async.h"
#include "platform/settings.h"
#include "test_env.h"
#include "ui/shell/about_view_model.h"
#include "ui/shell/app_root_model.h"
#include "ui/shell/auth_view_model.h"
#include "ui/shell/platform_cards.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

using namespace kelora;

// The rules of the screens around signing in, headless, against the real account server.
class TestUiRules : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDir> m_data;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::AccountServer> m_server;
    SessionStore m_store;
    std::unique_ptr<SessionController> m_session;
    // Answers every account request after a pause, so a test can see the busy state for sure.
    std::unique_ptr<test::FixtureServer> m_slow;
    SessionStore m_slowStore;
    std::unique_ptr<SessionController> m_slowSession;

private slots:
    void initTestCase() {
        m_data = std::make_unique<test::TempDataDir>();
        m_settings = std::make_unique<Settings>(m_data->path());
        m_server = std::make_unique<test::AccountServer>();
        QVERIFY(m_server->isRunning());
        m_session = std::make_unique<SessionController>(
            std::make_shared<AccountClient>(&m_store, m_server->url()), *m_settings);
        kelora::waitFor(m_session->refresh());
        m_slow = std::make_unique<test::FixtureServer>();
        QVERIFY(m_slow->isRunning());
        for (const char* path :
             {"/api/collections/users/auth-with-password", "/api/collections/users/records",
              "/api/collections/users/request-password-reset"})
            m_slow->route(QJsonObject{{"path", path},
                                      {"status", 400},
                                      {"delay_ms", 400},
                                      {"body", R"({"message":"Failed to authenticate."})"}});
        m_slowSession = std::make_unique<SessionController>(
            std::make_shared<AccountClient>(&m_slowStore, m_slow->url({})), *m_settings);
    }
    void cleanup() { kelora::waitFor(m_session->logout()); }

    void rootDecision_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("authView");
        QTest::addColumn<AppRootModel::Screen>("screen");
        using S = AppRootModel::Screen;
        QTest::newRow("checking wins over a user") << true << true << "login" << S::CheckingSession;
        QTest::newRow("user") << false << true << "marketing" << S::MainShell;
        QTest::newRow("marketing") << false << false << "marketing" << S::Landing;
        QTest::newRow("login") << false << false << "login" << S::SignIn;
        QTest::newRow("signup") << false << false << "signup" << S::SignIn;
    }
    void rootDecision() {
        QFETCH(bool, loading);
        QFETCH(bool, signedIn);
        QFETCH(QString, authView);
        QFETCH(AppRootModel::Screen, screen);
        QCOMPARE(AppRootModel::decide(loading, signedIn, authView), screen);
    }

    void emailFormat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "viewer@example.com" << true;
        QTest::newRow("dot-free host") << "viewer@localhost" << true;
        QTest::newRow("plus and dots") << "first.last+tv@sub.example.org" << true;
        QTest::newRow("leading space is not trimmed") << " viewer@example.com" << false;
        QTest::newRow("no host") << "viewer@" << false;
        QTest::newRow("no at") << "viewer.example.com" << false;
        QTest::newRow("two ats") << "a@b@example.com" << false;
        QTest::newRow("host ends with hyphen") << "viewer@example-.com" << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("vïewer@example.com") << false;
    }
    void emailFormat() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(AuthViewModel::isEmail(text), valid);
    }

    // What a submit does with the form as typed: refuses it locally (an invalid field, or an
    // error in the red box) or sends it.
    void submit_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("invalidField");
        QTest::addColumn<QString>("localError");
        QTest::addColumn<bool>("sent");
        const QString ok = u"viewer@example.com"_s;
        QTest::newRow("login, no e-mail") << "login"
                                          << ""
                                          << "password1"
                                          << ""
                                          << "email"
                                          << "" << false;
        QTest::newRow("login, bad e-mail") << "login"
                                           << "viewer@"
                                           << "password1"
                                           << ""
                                           << "email"
                                           << "" << false;
        QTest::newRow("login, no password") << "login" << ok << ""
                                            << ""
                                            << "password"
                                            << "" << false;
        QTest::newRow("login, complete") << "login" << ok << "x"
                                         << ""
                                         << ""
                                         << "" << true;
        QTest::newRow("signup, no confirmation") << "signup" << ok << "password1"
                                                 << ""
                                                 << "confirm"
                                                 << "" << false;
        QTest::newRow("signup, 7 characters and a different confirmation")
            << "signup" << ok << "passwd7"
            << "other"
            << ""
            << "Password must be at least 8 characters" << false;
        QTest::newRow("signup, mismatch") << "signup" << ok << "password1"
                                          << "password2"
                                          << ""
                                          << "Passwords do not match" << false;
        QTest::newRow("forgot, bad e-mail") << "forgot"
                                            << "nobody"
                                            << ""
                                            << ""
                                            << "email"
                                            << "" << false;
        QTest::newRow("forgot, complete") << "forgot" << ok << ""
                                          << ""
                                          << ""
                                          << "" << true;
    }
    void submit() {
        QFETCH(QString, view);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, invalidField);
        QFETCH(QString, localError);
        QFETCH(bool, sent);
        AuthViewModel vm;
        vm.setSession(m_session.get());
        vm.setInitialView(view);
        vm.setEmail(email);
        vm.setPassword(password);
        vm.setConfirmPassword(confirm);
        vm.submit();
        QCOMPARE(vm.invalidField(), invalidField);
        QCOMPARE(vm.fieldHint().isEmpty(), invalidField.isEmpty());
        QCOMPARE(vm.errorMessage(), localError);
        QCOMPARE(vm.busy(), sent);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.busy(), 20000);
        // Typing into the blocking field clears its hint.
        if (invalidField == "email") {
            vm.setEmail(ok());
            QCOMPARE(vm.invalidField(), QString());
        }
    }

    void busyTexts_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("idle");
        QTest::addColumn<QString>("busy");
        QTest::newRow("login") << "login"
                               << "Sign In"
                               << "Signing in...";
        QTest::newRow("signup") << "signup"
                                << "Sign Up"
                                << "Creating account...";
        QTest::newRow("forgot") << "forgot"
                                << "Send Reset Link"
                                << "Sending...";
    }
    void busyTexts() {
        QFETCH(QString, view);
        QFETCH(QString, idle);
        QFETCH(QString, busy);
        AuthViewModel vm;
        vm.setSession(m_slowSession.get());
        vm.setInitialView(view);
        vm.setEmail(ok());
        vm.setPassword(u"long enough 1"_s);
        vm.setConfirmPassword(u"long enough 1"_s);
        QCOMPARE(vm.submitText(), idle);
        vm.submit();
        QCOMPARE(vm.submitText(), busy);
        // A second submit while busy sends nothing more.
        QSignalSpy busySpy(&vm, &AuthViewModel::busyChanged);
        vm.submit();
        QCOMPARE(busySpy.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.busy(), 20000);
        QCOMPARE(vm.submitText(), idle);
    }

    // A reply that arrives after the user followed a link belongs to a form that is gone.
    void resultAfterSwitchIsDropped() {
        AuthViewModel vm;
        vm.setSession(m_slowSession.get());
        vm.setEmail(u"nobody@example.com"_s);
        vm.setPassword(u"wrong password"_s);
        vm.submit();
        QVERIFY(vm.busy());
        vm.switchView(u"forgot"_s);
        QVERIFY(!vm.busy());
        QTest::qWait(1000);
        QCOMPARE(vm.errorMessage(), QString());
        QCOMPARE(vm.view(), u"forgot"_s);
    }

    void about_data() {
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<QString>("build");
        QTest::newRow("inside the host") << true << "Native app";
        QTest::newRow("outside") << false << "Web app";
    }
    void about() {
        QFETCH(bool, hosted);
        QFETCH(QString, build);
        HostBridge host;
        AboutViewModel vm;
        vm.classBegin();
        if (hosted)
            vm.setHost(&host);
        vm.componentComplete();
        QCOMPARE(vm.build(), build);
        QCOMPARE(vm.platform(), u"Linux"_s);
        QCOMPARE(vm.versionText(), vm.version() + " (Linux)");
    }

    void aboutVersionText_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("text");
        QTest::newRow("Linux") << "Linux"
                               << "1.2.3 (Linux)";
        QTest::newRow("Android TV") << "Android TV"
                                    << "1.2.3 (Android TV)";
        QTest::newRow("Web has no suffix") << "Web"
                                           << "1.2.3";
    }
    void aboutVersionText() {
        QFETCH(QString, platform);
        QFETCH(QString, text);
        QCOMPARE(AboutViewModel::versionText(u"1.2.3"_s, platform), text);
    }

    void platformCards() {
        const auto onLinux = PlatformCards::cardsFor(u"Linux"_s);
        QStringList statuses;
        for (const auto& card : onLinux)
            statuses << card.name + ": " + card.status;
        QCOMPARE(statuses, (QStringList{"Linux: Installed", "Windows: Coming soon", "macOS: Coming soon",
                                        "Android TV: Coming soon"}));
        for (const auto& card : PlatformCards::cardsFor(u"Web"_s))
            QCOMPARE(card.status, u"Coming soon"_s);
    }

private:
    static QString ok() { return u"viewer@example.com"_s; }
};

QTEST_MAIN(TestUiRules)
#include "tst_ui_rules.moc"
