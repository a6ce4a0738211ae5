#include "test_services.h"

#include "account/stored_session.h"
#include "account_server.h"
#include "platform/async.h"

#include <QCoroTask>
#include <QDateTime>
#include <QQuickItem>

namespace kelora::test {

TestServices::TestServices(AccountServer* server) : m_server(server) {
    m_sessions.push_back(makeSession());
}

TestServices::~TestServices() = default;

TestServices::Session TestServices::makeSession() {
    Session s;
    s.store = std::make_unique<SessionStore>();
    s.controller =
        std::make_unique<SessionController>(std::make_shared<AccountClient>(s.store.get(), m_server->url()));
    QQmlEngine::setObjectOwnership(s.controller.get(), QQmlEngine::CppOwnership);
    kelora::waitFor(s.controller->refresh());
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
    return kelora::waitFor(client.create(QStringLiteral("users"), fields)).isOk();
}

void TestServices::signOut() {
    for (Session& s : m_sessions)
        kelora::waitFor(s.controller->logout());
    kelora::waitFor(StoredSession::remove());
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
