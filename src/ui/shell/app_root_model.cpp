/*
 * Picks the root screen from the session's state and the chosen auth view. Session signals, a new
 * session and a new view all lead to update(), which works the screen out again through decide()
 * and signals only a real change.
 */
#include "app_root_model.h"

#include "account/session_controller.h"

using namespace Qt::StringLiterals;

namespace kelora {

// Loading is tested first, so a signed-in flag or an auth view has no effect until the check ends.
AppRootModel::Screen AppRootModel::decide(bool loading, bool signedIn, const QString& authView) {
    if (loading)
        return Screen::CheckingSession;
    if (signedIn)
        return Screen::MainShell;
    return authView == QLatin1String("marketing") ? Screen::Landing : Screen::SignIn;
}

void AppRootModel::setSession(SessionController* session) {
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        connect(m_session, &SessionController::loadingChanged, this, &AppRootModel::update);
        connect(m_session, &SessionController::userChanged, this, &AppRootModel::update);
    }
    emit sessionChanged();
    // The new session may already have finished loading and send no further signal, so its state
    // is read at once.
    update();
}

void AppRootModel::setAuthView(const QString& view) {
    if (view == m_authView)
        return;
    m_authView = view;
    emit authViewChanged();
    update();
}

void AppRootModel::showSignIn() {
    setAuthView(u"login"_s);
}

void AppRootModel::showSignUp() {
    setAuthView(u"signup"_s);
}

void AppRootModel::showLanding() {
    setAuthView(u"marketing"_s);
}

QCoro::QmlTask AppRootModel::logout() {
    if (m_session)
        return m_session->logout();
    // Without a session the caller still gets a task to wait on, one that ends at once.
    return []() -> QCoro::Task<> { co_return; }();
}

void AppRootModel::update() {
    const Screen next =
        m_session ? decide(m_session->loading(), m_session->signedIn(), m_authView) : Screen::CheckingSession;
    if (next == m_screen)
        return;
    m_screen = next;
    emit screenChanged();
}

} // namespace kelora
