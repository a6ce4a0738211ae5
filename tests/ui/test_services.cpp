#include "test_services.h"

#include "account/stored_session.h"
#include "account_server.h"
#include "platform/app_paths.h"

#include <QCoroTask>
#include <QDateTime>
#include <QQuickItem>

namespace kelora::test {

TestServices::TestServices(AccountServer* server) : m_server(server), m_settings(AppPaths::dataDir()) {
    m_sessions.push_back(makeSession());
}

TestServices::~TestServices() = default;

TestServices::Session TestServices::makeSession() {
    Session s;
    s.store = std::make_unique<SessionStore>();
    s.controller = std::make_unique<SessionController>(
        std::make_shared<AccountClient>(s.store.get(), m_server->url()), m_settings);
    QQmlEngine::setObjectOwnership(s.controller.get(), QQmlEngine::CppOwnership);
    QCoro::waitFor(s.controller->refresh());
    return s;
}

QString TestServices::newEmail() {
    return QStringLiteral("screen%1-%2@example.com")
        .arg(++m_accounts)
        .arg(QDateTime::currentMSecsSinceEpoch());
}

bool TestServices::createAccount(const QString& email, const QString& password) {
    SessionStore store;
    AccountClient client(&store, m_server->url());
    const QJsonObject fields{
        {"email", email}, {"password", password}, {"passwordConfirm", password}, {"emailVisibility", true}};
    return QCoro::waitFor(client.create(QStringLiteral("users"), fields)).isOk();
}

void TestServices::signOut() {
    for (Session& s : m_sessions)
        QCoro::waitFor(s.controller->logout());
    QCoro::waitFor(StoredSession::remove());
}

SessionController* TestServices::restartedSession() {
    m_sessions.push_back(makeSession());
    return m_sessions.back().controller.get();
}

bool TestServices::showsFocus(QQuickItem* item) const {
    if (!item || !item->hasActiveFocus() || !item->isVisible())
        return false;
    for (QQuickItem* child : item->childItems())
        if (child->property("amount").isValid() && child->property("shown").toBool())
            return child->property("amount").toReal() == 1.0 && child->isVisible();
    return false;
}

} // namespace kelora::test
