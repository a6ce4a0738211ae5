#pragma once

#include <QString>
#include <optional>

namespace kelora {
class SessionController;
}

namespace kelora::cli {

// `--sign-in E-MAIL`: the account commands sign in for this run only, with the password from the
// first line of standard input. The session stays in memory, so no credential store is needed.
struct OneRunSignIn {
    QString email;
    QString password;
};

void setOneRunSignIn(OneRunSignIn signIn);

// One line of standard input, without its line end. Every read of standard input goes through
// here: a QTextStream reads ahead, so a second one would miss the lines the first took.
QString readStdinLine();
const std::optional<OneRunSignIn>& oneRunSignIn();

// The refresh every account command starts with: the stored session, or the one-run sign-in.
// `signInNow` false leaves the sign-in itself to the command (login, signup).
void startSession(SessionController& session, bool signInNow = true);

} // namespace kelora::cli
