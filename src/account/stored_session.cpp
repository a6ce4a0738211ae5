/*
 * Keeps the session as one compact JSON text in the credential store, so token, record and server
 * are written and deleted together. Failures are logged here, except when no store is available.
 */
#include "stored_session.h"

#include "platform/credential_store.h"
#include "platform/diagnostics.h"

#include <QJsonDocument>
#include <QUrl>

namespace kelora {

QCoro::Task<std::optional<StoredSession>> StoredSession::read() {
    const auto secret = co_await CredentialStore::read(QString::fromLatin1(credentialName));
    // Two cases: the read failed, or it succeeded and found no entry.
    if (!secret || !secret.value())
        co_return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(secret.value()->toUtf8()).object();
    const QString token = o.value("token").toString();
    const QJsonObject record = o.value("record").toObject();
    if (token.isEmpty() || record.isEmpty())
        co_return std::nullopt;
    co_return StoredSession{token, record, o.value("server").toString()};
}

bool StoredSession::belongsTo(const QString& baseUrl) const {
    if (server.isEmpty())
        return true;
    // Makes spelling differences irrelevant: host Home with path /api/ equals host home with path
    // /api. A different scheme or port still counts as another server.
    const auto normal = [](const QString& url) {
        QUrl u(url.trimmed());
        u.setHost(u.host().toLower());
        QString text = u.toString(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash);
        return text;
    };
    return normal(server) == normal(baseUrl);
}

QCoro::Task<Status> StoredSession::write(QString token, QJsonObject record, QString server) {
    // read would reject such an entry anyway, so the old one is deleted rather than left to be
    // restored.
    if (token.isEmpty() || record.isEmpty()) {
        co_await remove();
        co_return okStatus();
    }
    const QByteArray text =
        QJsonDocument(QJsonObject{{"token", token}, {"record", record}, {"server", server}})
            .toJson(QJsonDocument::Compact);
    const Status s =
        co_await CredentialStore::write(QString::fromLatin1(credentialName), QString::fromUtf8(text));
    if (!s && !CredentialStore::unavailable()) // a missing store is said once, at start
        diag::warn("native-auth", "Failed to store the session: " + s.error());
    // Returned even when nothing was logged, so that signIn can tell the user.
    co_return s;
}

QCoro::Task<void> StoredSession::remove() {
    // Callers get no result; a failed deletion shows only in the log.
    const Status s = co_await CredentialStore::remove(QString::fromLatin1(credentialName));
    if (!s && !CredentialStore::unavailable())
        diag::warn("native-auth", "Failed to delete the stored session: " + s.error());
}

} // namespace kelora
