// Runs where the computer has no credential store (no D-Bus session, or one without a Secret
// Service): signing in works for the run, says once that it will not be kept, and keeps nothing.
#include "account/account_client.h"
#include "account/session_controller.h"
#include "account_server.h"
#include "installation.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kelora;

using test::Installation;

class TestSessionWithoutStore : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDir> m_data;
    std::unique_ptr<test::AccountServer> m_server;
    const QString m_password = u"Secret pw 1!"_s;

private slots:
    void initTestCase() {
        QVERIFY2(CredentialStore::unavailable().has_value(), "this suite runs without a credential store");
        m_data = std::make_unique<test::TempDataDir>();
        m_server = std::make_unique<test::AccountServer>();
        QVERIFY(m_server->isRunning());
    }

    void signInLivesInMemoryAndSaysSoOnce() {
        Installation first(m_server->url());
        kelora::waitFor(first.controller.refresh());
        QVERIFY(!first.controller.signedIn());
        QVERIFY(first.controller.storeNotice().isEmpty());
        QSignalSpy notices(&first.controller, &SessionController::storeNoticeChanged);
        QVERIFY(kelora::waitFor(first.controller.signup(u"nostore@example.com"_s, m_password)));
        QVERIFY(first.controller.signedIn());
        QVERIFY(first.controller.device().has_value());
        QCOMPARE(first.controller.storeNotice(), SessionController::unkeptNotice());
        first.controller.dismissStoreNotice();
        QVERIFY(first.controller.storeNotice().isEmpty());
        // Once per run: signing in again after a sign-out does not say it again.
        kelora::waitFor(first.controller.logout());
        QVERIFY(kelora::waitFor(first.controller.login(u"nostore@example.com"_s, m_password)));
        QVERIFY(first.controller.storeNotice().isEmpty());
        QCOMPARE(notices.count(), 2); // shown, dismissed

        // Nothing was kept: the next start is signed out, and a start that is given the account
        // signs in before it stops loading.
        Installation next(m_server->url());
        kelora::waitFor(next.controller.refresh());
        QVERIFY(!next.controller.signedIn());
        Installation given(m_server->url());
        QSignalSpy loading(&given.controller, &SessionController::loadingChanged);
        kelora::waitFor(given.controller.refresh(u"nostore@example.com"_s, m_password));
        QVERIFY(given.controller.signedIn());
        QCOMPARE(loading.count(), 1); // loading until signed in, never signed out in between
        QCOMPARE(given.controller.storeNotice(), SessionController::unkeptNotice());
    }

    void oneRunSessionNeedsNoStoreAndSaysNothing() {
        Installation inst(m_server->url());
        inst.controller.setPersistent(false);
        kelora::waitFor(inst.controller.refresh(u"nostore@example.com"_s, m_password));
        QVERIFY(inst.controller.signedIn());
        QVERIFY(inst.controller.storeNotice().isEmpty());
        // A wrong password leaves the start signed out, not stuck loading.
        Installation wrong(m_server->url());
        wrong.controller.setPersistent(false);
        kelora::waitFor(wrong.controller.refresh(u"nostore@example.com"_s, u"wrong"_s));
        QVERIFY(!wrong.controller.signedIn());
        QVERIFY(!wrong.controller.loading());
    }
};

QTEST_GUILESS_MAIN(TestSessionWithoutStore)
#include "tst_session_without_store.moc"
