#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kelora {

// The account server session: the token (a JSON Web Token) and the signed-in user's record.
class SessionStore : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void()>;

    QString token() const { return m_token; }
    std::optional<QJsonObject> record() const { return m_record; }
    QString userId() const { return m_record ? m_record->value("id").toString() : QString(); }
    // Valid while the token's payload is non-empty and its `exp` is absent or in the future.
    bool isValid() const;
    static bool tokenIsValid(const QString& token, qint64 nowSeconds);

    void save(const QString& token, const QJsonObject& record);
    void clear();
    // The listener is called after each save and clear; `fireNow` also calls it once at once.
    // The returned function removes it.
    std::function<void()> onChange(Listener listener, bool fireNow = false);

private:
    void notify();
    QString m_token;
    std::optional<QJsonObject> m_record;
    QList<QPair<int, Listener>> m_listeners;
    int m_nextListener = 1;
};

} // namespace kelora
