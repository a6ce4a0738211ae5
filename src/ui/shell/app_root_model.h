#pragma once

#include "account/session_controller.h"

#include <QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// The root decision: a waiting screen while the session is being checked, the signed-in shell
// when there is a user, otherwise the landing page or the sign-in screens, as `authView` says.
// `authView` ("marketing", "login" or "signup") is kept for the run and survives sign-out, so a
// user who signed in through a form comes back to it.
class AppRootModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        kelora::SessionController* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED FINAL)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged FINAL)
    Q_PROPERTY(QString authView READ authView NOTIFY authViewChanged FINAL)
public:
    enum class Screen { CheckingSession, Landing, SignIn, MainShell };
    Q_ENUM(Screen)

    using QObject::QObject;

    static Screen decide(bool loading, bool signedIn, const QString& authView);

    SessionController* session() const { return m_session; }
    void setSession(SessionController* session);
    Screen screen() const { return m_screen; }
    QString authView() const { return m_authView; }

    Q_INVOKABLE void showSignIn();
    Q_INVOKABLE void showSignUp();
    // Back from the sign-in screens to the landing page.
    Q_INVOKABLE void showLanding();
    // Ends when the sign-out has.
    Q_INVOKABLE QCoro::QmlTask logout();

signals:
    void sessionChanged();
    void screenChanged();
    void authViewChanged();

private:
    void setAuthView(const QString& view);
    void update();

    QPointer<SessionController> m_session;
    Screen m_screen = Screen::CheckingSession;
    QString m_authView = u"marketing"_s;
};

} // namespace kelora
