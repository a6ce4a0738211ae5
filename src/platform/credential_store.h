#pragma once

#include "result.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kelora {

// The platform's protected store for secrets (Secret Service / Credential Manager), keyed by
// name under the application identifier. Failures come back as values.
class CredentialStore {
public:
    // nullopt when no entry of that name exists.
    static QCoro::Task<Result<std::optional<QString>>> read(QString name);
    static QCoro::Task<Status> write(QString name, QString secret);
    // Removing a missing entry succeeds.
    static QCoro::Task<Status> remove(QString name);

    // A plain sentence when the platform has no store to reach (on Linux: no D-Bus session, or no
    // Secret Service in it that runs or can be started), saying what to start or install; nullopt
    // when there is one. Checked once per process; every operation above then fails with it.
    static std::optional<QString> unavailable();
};

} // namespace kelora
