/*
 * Holds the session in memory and judges its token by reading the claims locally, without checking
 * the signature. Every change of session ends in the changed signal.
 */
#include "session_store.h"

#include <QDateTime>
#include <QJsonDocument>

namespace kelora {

bool SessionStore::tokenIsValid(const QString& token, qint64 nowSeconds) {
    const QStringList parts = token.split(QLatin1Char('.'));
    // A JSON Web Token has three parts; an empty token gives one and fails here.
    if (parts.size() != 3)
        return false;
    const QByteArray payload = QByteArray::fromBase64(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    if (claims.isEmpty())
        return false;
    const QJsonValue exp = claims.value("exp");
    if (exp.isUndefined() || exp.isNull())
        return true;
    // Strict: an exp of 1000 is already expired at second 1000. A non-numeric exp reads as 0.
    return exp.toDouble() > static_cast<double>(nowSeconds);
}

bool SessionStore::isValid() const {
    return tokenIsValid(m_token, QDateTime::currentSecsSinceEpoch());
}

void SessionStore::save(const QString& token, const QJsonObject& record) {
    m_token = token;
    m_record = record;
    m_endedReason.clear();
    emit changed();
}

void SessionStore::clear() {
    m_token.clear();
    m_record.reset();
    emit changed();
}

void SessionStore::end(const QString& reason) {
    // Set before clear, so listeners of changed can already read it.
    m_endedReason = reason;
    clear();
}

} // namespace kelora
