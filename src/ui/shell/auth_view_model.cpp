/*
 * Runs the sign-in, sign-up and password-reset forms as one view model, whose view string selects
 * the texts, the checks and the session call. submit() checks the fields, sets busy and starts
 * send(), which waits for the session and then reports the outcome. Each request notes
 * m_generation, and switchView() raises it, so an answer that isCurrent() no longer accepts is
 * dropped. Problems with a single field go to the field hint, while other failures go to the error
 * message.
 */
#include "auth_view_model.h"

#include "account/session_controller.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
const QString loginView = u"login"_s;
const QString signupView = u"signup"_s;
const QString forgotView = u"forgot"_s;

bool isView(const QString& view) {
    return view == loginView || view == signupView || view == forgotView;
}
} // namespace

bool AuthViewModel::isEmail(const QString& text) {
    // The rule of an HTML e-mail field: no trimming, ASCII only, a dot-free host is allowed.
    static const QRegularExpression pattern(
        uR"(^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)"
        R"((?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$)"_s);
    // Each host label has 1 to 63 characters and no hyphen at either end: "a@localhost" passes,
    // "a@-b.c" and "a@b." fail.
    return pattern.match(text).hasMatch();
}

void AuthViewModel::setSession(SessionController* session) {
    if (session == m_session)
        return;
    m_session = session;
    emit sessionChanged();
}

// An unknown name becomes login. Unlike switchView(), this keeps the typed fields and messages.
void AuthViewModel::setInitialView(const QString& view) {
    setView(isView(view) ? view : loginView);
}

void AuthViewModel::setView(const QString& view) {
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged();
    // The button text depends on both the view and busy, so setBusy() signals it too.
    emit submitTextChanged();
}

void AuthViewModel::setEmail(const QString& email) {
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
    // Editing the marked field drops its hint at once; a hint on another field stays.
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
        return u"Create Account"_s;
    if (m_view == forgotView)
        return u"Reset Password"_s;
    return u"Sign In"_s;
}

QString AuthViewModel::subtitle() const {
    if (m_view == signupView)
        return u"Sign up to manage your IPTV playlists"_s;
    if (m_view == forgotView)
        return u"Enter your email to receive a password reset link"_s;
    return u"Enter your email and password to access your playlists"_s;
}

QString AuthViewModel::submitText() const {
    if (m_view == signupView)
        return m_busy ? u"Creating account..."_s : u"Sign Up"_s;
    if (m_view == forgotView)
        return m_busy ? u"Sending..."_s : u"Send Reset Link"_s;
    return m_busy ? u"Signing in..."_s : u"Sign In"_s;
}

QString AuthViewModel::prompt() const {
    if (m_view == signupView)
        return u"Already have an account?"_s;
    if (m_view == forgotView)
        return u"Remember your password?"_s;
    return u"Don't have an account?"_s;
}

QString AuthViewModel::promptLink() const {
    // The reset form shares the sign-up form's link, as both lead back to login.
    return m_view == loginView ? u"Sign up"_s : u"Sign in"_s;
}

QString AuthViewModel::promptTarget() const {
    return m_view == loginView ? signupView : loginView;
}

// Stops at the first bad field, so only one is marked at a time. The reset form needs just the
// email, login also the password, and sign-up the confirmation as well.
bool AuthViewModel::checkFields() {
    const QString required = u"Please fill out this field."_s;
    if (m_email.isEmpty()) {
        setInvalid(u"email"_s, required);
        return false;
    }
    if (!isEmail(m_email)) {
        setInvalid(u"email"_s, u"Please enter a valid email address."_s);
        return false;
    }
    if (m_view != forgotView && m_password.isEmpty()) {
        setInvalid(u"password"_s, required);
        return false;
    }
    if (m_view == signupView && m_confirm.isEmpty()) {
        setInvalid(u"confirm"_s, required);
        return false;
    }
    setInvalid({}, {});
    return true;
}

void AuthViewModel::submit() {
    // A second submit during a running request is ignored, before the fields are checked or
    // marked.
    if (m_busy || !checkFields())
        return;
    setError({});
    if (m_view == signupView) {
        // Only a new password is held to this length; login sends whatever was typed. Seven
        // letters fail here, eight go on to the comparison.
        if (m_password.size() < 8) {
            setError(u"Password must be at least 8 characters"_s);
            return;
        }
        if (m_password != m_confirm) {
            setError(u"Passwords do not match"_s);
            return;
        }
    }
    // An earlier confirmation must not stay on show while a new reset request runs or after it
    // fails.
    if (m_view == forgotView)
        setSuccess({});
    setBusy(true);
    // The fields are passed by value, so edits made during the wait change neither the request nor
    // the view its outcome is judged by.
    QCoro::connect(send(m_view, m_email, m_password), this, [] {});
}

QCoro::Task<void> AuthViewModel::send(QString view, QString email, QString password) {
    // This object and the session can both be destroyed during the wait, so each is held through a
    // QPointer that can be tested afterwards.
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
    // Has to come before any member is used. A stale answer must also leave busy alone:
    // switchView() has already cleared it, and a newer request may have set it again.
    if (!self || !isCurrent(generation))
        co_return;
    setBusy(false);
    if (status) {
        // Only the reset form reports success in words; after login or sign-up no message is set
        // here.
        if (view == forgotView)
            setSuccess(u"Password reset email sent. Check your inbox."_s);
        co_return;
    }
    // Signed in, only the device registration failed: the shell replaces this screen.
    if (view != forgotView && session && session->signedIn())
        co_return;
    QString fallback = u"Failed to login. Check your credentials."_s;
    if (view == signupView)
        fallback = u"Failed to create account."_s;
    else if (view == forgotView)
        fallback = u"Failed to send reset email."_s;
    // The session's own text comes first. The fallback covers an empty one, which includes the
    // initial status when there is no session.
    setError(status.error().isEmpty() ? fallback : status.error());
}

void AuthViewModel::switchView(const QString& view) {
    // Makes the answer to a pending request stale, so it cannot put its message on the form shown
    // next.
    ++m_generation;
    setEmail({});
    setPassword({});
    setConfirmPassword({});
    setError({});
    setSuccess({});
    setInvalid({}, {});
    // Needed here because a dropped send() returns before its own setBusy(false), which would
    // leave the new form blocked.
    setBusy(false);
    setView(isView(view) ? view : loginView);
}

// Returns whether the step back was handled here. Only the reset form has one, to login with its
// fields cleared; on the other forms nothing changes and the caller gets false.
bool AuthViewModel::back() {
    if (m_view != forgotView)
        return false;
    switchView(loginView);
    return true;
}

} // namespace kelora
