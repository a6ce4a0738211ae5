#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

namespace kelora {

// The account server session: the token (a JSON Web Token) and the signed-in user's record.
class SessionStore : public QObject {
    Q_OBJECT
public:
    QString token() const { return m_token; }
    std::optional<QJsonObject> record() const { return m_record; }
    QString userId() const { return m_record ? m_record->value("id").toString() : QString(); }
    // Valid while the token's payload is non-empty and its `exp` is absent or in the future.
    bool isValid() const;
    static bool tokenIsValid(const QString& token, qint64 nowSeconds);

    void save(const QString& token, const QJsonObject& record);
    void clear();
    // The server refused the token (it signed the session out): cleared, with the server's word.
    void end(const QString& reason);
    // Why the last session ended on the server's side; empty after a save.
    QString endedReason() const { return m_endedReason; }

signals:
    // After each save and clear.
    void changed();

private:
    QString m_token;
    std::optional<QJsonObject> m_record;
    QString m_endedReason;
};

} // namespace kelora
