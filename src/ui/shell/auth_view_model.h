#pragma once

#include "account/session_controller.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// The sign-in screens: views "login", "signup" and "forgot", their fields, the red error and
// green success messages and the busy state. A form with an empty or malformed field is not
// submitted: `invalidField` names the first such field and `fieldHint` says what is wrong.
// Following a link clears every field and message before the view switches.
class AuthViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        kelora::SessionController* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED FINAL)
    Q_PROPERTY(QString initialView READ view WRITE setInitialView NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString view READ view NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged FINAL)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged FINAL)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY
                   confirmPasswordChanged FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY successMessageChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    Q_PROPERTY(QString invalidField READ invalidField NOTIFY invalidFieldChanged FINAL)
    Q_PROPERTY(QString fieldHint READ fieldHint NOTIFY invalidFieldChanged FINAL)
    // The view's texts.
    Q_PROPERTY(QString title READ title NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString submitText READ submitText NOTIFY submitTextChanged FINAL)
    Q_PROPERTY(QString prompt READ prompt NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString promptLink READ promptLink NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString promptTarget READ promptTarget NOTIFY viewChanged FINAL)
public:
    using QObject::QObject;

    // A well-formed e-mail address, as an e-mail form field accepts it.
    static bool isEmail(const QString& text);

    SessionController* session() const { return m_session; }
    void setSession(SessionController* session);
    QString view() const { return m_view; }
    // "login", "signup" or "forgot"; anything else opens "login".
    void setInitialView(const QString& view);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    QString confirmPassword() const { return m_confirm; }
    void setConfirmPassword(const QString& confirm);
    QString errorMessage() const { return m_error; }
    QString successMessage() const { return m_success; }
    bool busy() const { return m_busy; }
    QString invalidField() const { return m_invalidField; }
    QString fieldHint() const { return m_fieldHint; }

    QString title() const;
    QString subtitle() const;
    QString submitText() const;
    QString prompt() const;
    QString promptLink() const;
    QString promptTarget() const;

    // Submits the current view's form; does nothing while busy.
    Q_INVOKABLE void submit();
    // Follows a link: clears the fields and both messages, then shows `view`.
    Q_INVOKABLE void switchView(const QString& view);
    // Back (Escape): the reset view returns to sign-in; true when it did. From sign-in and
    // sign-up, Back leaves the screen (the caller's part).
    Q_INVOKABLE bool back();

signals:
    void sessionChanged();
    void viewChanged();
    void emailChanged();
    void passwordChanged();
    void confirmPasswordChanged();
    void errorMessageChanged();
    void successMessageChanged();
    void busyChanged();
    void invalidFieldChanged();
    void submitTextChanged();

private:
    bool checkFields();
    void setInvalid(const QString& field, const QString& hint);
    void setError(const QString& error);
    void setSuccess(const QString& success);
    void setBusy(bool busy);
    void setView(const QString& view);
    QCoro::Task<void> send(QString view, QString email, QString password);
    // A result is for the form still showing only while the generation is unchanged.
    bool isCurrent(int generation) const { return generation == m_generation; }

    QPointer<SessionController> m_session;
    QString m_view = u"login"_s;
    QString m_email;
    QString m_password;
    QString m_confirm;
    QString m_error;
    QString m_success;
    bool m_busy = false;
    QString m_invalidField;
    QString m_fieldHint;
    int m_generation = 0;
};

} // namespace kelora
