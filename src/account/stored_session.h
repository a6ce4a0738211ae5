#pragma once

#include "platform/result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kelora {

// The persisted session (token, user record and the account server that issued them) in the
// credential store under "kelora_native_auth"; never in the settings store.
struct StoredSession {
    static constexpr const char* credentialName = "kelora_native_auth";

    QString token;
    QJsonObject record;
    QString server; // empty in entries written before it was kept

    // Whether the session may be sent to the server at `baseUrl`.
    bool belongsTo(const QString& baseUrl) const;

    // Missing, undecodable or incomplete entries read as none.
    static QCoro::Task<std::optional<StoredSession>> read();
    // An empty token or record deletes the entry instead. Fails when the store cannot keep it
    // (none on this computer, or its prompt was cancelled).
    static QCoro::Task<Status> write(QString token, QJsonObject record, QString server);
    static QCoro::Task<void> remove();
};

} // namespace kelora
