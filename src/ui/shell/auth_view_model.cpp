#include "auth_view_model.h"

#include "account/session_controller.h"

#include <QRegularExpression>

namespace kelora {

namespace {
const QString loginView = QStringLiteral("login");
const QString signupView = QStringLiteral("signup");
const QString forgotView = QStringLiteral("forgot");

bool isView(const QString& view) {
    return view == loginView || view == signupView || view == forgotView;
}
} // namespace

bool AuthViewModel::isEmail(const QString& text) {
    // The rule of an HTML e-mail field: no trimming, ASCII only, a dot-free host is allowed.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)"
                       R"((?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$)"));
    return pattern.match(text).hasMatch();
}

void AuthViewModel::setSession(SessionController* session) {
    if (session == m_session)
        return;
    m_session = session;
    emit sessionChanged();
}

void AuthViewModel::setInitialView(const QString& view) {
    setView(isView(view) ? view : loginView);
}

void AuthViewModel::setView(const QString& view) {
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged();
    emit submitTextChanged();
}

void AuthViewModel::setEmail(const QString& email) {
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
    if (m_invalidField == QLatin1String("email"))
        setInvalid({}, {});
}

void AuthViewModel::setPassword(const QString& password) {
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
    if (m_invalidField == QLatin1String("password"))
        setInvalid({}, {});
}

void AuthViewModel::setConfirmPassword(const QString& confirm) {
    if (confirm == m_confirm)
        return;
    m_confirm = confirm;
    emit confirmPasswordChanged();
    if (m_invalidField == QLatin1String("confirm"))
        setInvalid({}, {});
}

void AuthViewModel::setInvalid(const QString& field, const QString& hint) {
    if (field == m_invalidField && hint == m_fieldHint)
        return;
    m_invalidField = field;
    m_fieldHint = hint;
    emit invalidFieldChanged();
}

void AuthViewModel::setError(const QString& error) {
    if (error == m_error)
        return;
    m_error = error;
    emit errorMessageChanged();
}

void AuthViewModel::setSuccess(const QString& success) {
    if (success == m_success)
        return;
    m_success = success;
    emit successMessageChanged();
}

void AuthViewModel::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
    emit submitTextChanged();
}

QString AuthViewModel::title() const {
    if (m_view == signupView)
        return QStringLiteral("Create Account");
    if (m_view == forgotView)
        return QStringLiteral("Reset Password");
    return QStringLiteral("Sign In");
}

QString AuthViewModel::subtitle() const {
    if (m_view == signupView)
        return QStringLiteral("Sign up to manage your IPTV playlists");
    if (m_view == forgotView)
        return QStringLiteral("Enter your email to receive a password reset link");
    return QStringLiteral("Enter your email and password to access your playlists");
}

QString AuthViewModel::submitText() const {
    if (m_view == signupView)
        return m_busy ? QStringLiteral("Creating account...") : QStringLiteral("Sign Up");
    if (m_view == forgotView)
        return m_busy ? QStringLiteral("Sending...") : QStringLiteral("Send Reset Link");
    return m_busy ? QStringLiteral("Signing in...") : QStringLiteral("Sign In");
}

QString AuthViewModel::prompt() const {
    if (m_view == signupView)
        return QStringLiteral("Already have an account?");
    if (m_view == forgotView)
        return QStringLiteral("Remember your password?");
    return QStringLiteral("Don't have an account?");
}

QString AuthViewModel::promptLink() const {
    return m_view == loginView ? QStringLiteral("Sign up") : QStringLiteral("Sign in");
}

QString AuthViewModel::promptTarget() const {
    return m_view == loginView ? signupView : loginView;
}

bool AuthViewModel::checkFields() {
    const QString required = QStringLiteral("Please fill out this field.");
    if (m_email.isEmpty()) {
        setInvalid(QStringLiteral("email"), required);
        return false;
    }
    if (!isEmail(m_email)) {
        setInvalid(QStringLiteral("email"), QStringLiteral("Please enter a valid email address."));
        return false;
    }
    if (m_view != forgotView && m_password.isEmpty()) {
        setInvalid(QStringLiteral("password"), required);
        return false;
    }
    if (m_view == signupView && m_confirm.isEmpty()) {
        setInvalid(QStringLiteral("confirm"), required);
        return false;
    }
    setInvalid({}, {});
    return true;
}

void AuthViewModel::submit() {
    if (m_busy || !checkFields())
        return;
    setError({});
    if (m_view == signupView) {
        if (m_password.size() < 8) {
            setError(QStringLiteral("Password must be at least 8 characters"));
            return;
        }
        if (m_password != m_confirm) {
            setError(QStringLiteral("Passwords do not match"));
            return;
        }
    }
    if (m_view == forgotView)
        setSuccess({});
    setBusy(true);
    QCoro::connect(send(m_view, m_email, m_password), this, [] {});
}

QCoro::Task<void> AuthViewModel::send(QString view, QString email, QString password) {
    QPointer<AuthViewModel> self(this);
    QPointer<SessionController> session(m_session);
    const int generation = m_generation;
    Status status = Status::fail({}); // without a session: the fallback text below
    if (session && view == loginView)
        status = co_await session->login(email, password);
    else if (session && view == signupView)
        status = co_await session->signup(email, password);
    else if (session)
        status = co_await session->forgotPassword(email);
    if (!self || !isCurrent(generation))
        co_return;
    setBusy(false);
    if (status) {
        if (view == forgotView)
            setSuccess(QStringLiteral("Password reset email sent. Check your inbox."));
        co_return;
    }
    // Signed in, only the device registration failed: the shell replaces this screen.
    if (view != forgotView && session && session->signedIn())
        co_return;
    QString fallback = QStringLiteral("Failed to login. Check your credentials.");
    if (view == signupView)
        fallback = QStringLiteral("Failed to create account.");
    else if (view == forgotView)
        fallback = QStringLiteral("Failed to send reset email.");
    setError(status.error().isEmpty() ? fallback : status.error());
}

void AuthViewModel::switchView(const QString& view) {
    ++m_generation;
    setEmail({});
    setPassword({});
    setConfirmPassword({});
    setError({});
    setSuccess({});
    setInvalid({}, {});
    setBusy(false);
    setView(isView(view) ? view : loginView);
}

} // namespace kelora
