/*
 * Holds at most one e-mail and password pair for the life of the process; setOneRunSignIn has to
 * run before startSession, which without a pair just refreshes the session.
 */
#include "one_run_sign_in.h"

#include "account/session_controller.h"
#include "platform/async.h"

#include <cstdio>

namespace kelora::cli {

namespace {
std::optional<OneRunSignIn>& stored() {
    static std::optional<OneRunSignIn> signIn;
    return signIn;
}
} // namespace

QString readStdinLine() {
    QByteArray line;
    for (int c = std::getc(stdin); c != EOF && c != '\n'; c = std::getc(stdin))
        line.append(static_cast<char>(c));
    // Input ended by CRLF leaves one '\r' behind, which would otherwise become part of the
    // password.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

void setOneRunSignIn(OneRunSignIn signIn) {
    stored() = std::move(signIn);
}

const std::optional<OneRunSignIn>& oneRunSignIn() {
    return stored();
}

void startSession(SessionController& session, bool signInNow) {
    const auto& once = oneRunSignIn();
    if (!once) {
        kelora::waitFor(session.refresh());
        return;
    }
    // This comes before the refresh, so that the session is already non-persistent when the
    // sign-in happens.
    session.setPersistent(false);
    kelora::waitFor(signInNow ? session.refresh(once->email, once->password) : session.refresh());
}

} // namespace kelora::cli
