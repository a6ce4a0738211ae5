#pragma once

#include "platform/result.h"
#include "session_store.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <optional>

namespace kelora {

class Settings;

// REST client of the account server (PocketBase): records of its collections, password sign-in
// and password-reset requests. Failures carry the server's first field message, else its message,
// else "Something went wrong.".
class AccountClient {
public:
    static constexpr const char* defaultBaseUrl = "http://127.0.0.1:8090";

    AccountClient(SessionStore* session, QString baseUrl);

    // --account-server / KELORA_ACCOUNT_SERVER, else the settings' accountServerUrl, else the
    // built-in default.
    static QString resolveBaseUrl(const Settings& settings);
    QString baseUrl() const { return m_baseUrl; }
    SessionStore* session() const { return m_session; }

    // `a = "x" && b = "y"` with the double quotes of each value escaped the server's way. For ids
    // the server makes; a provider's text is compared by the caller instead.
    static QString filter(const QList<QPair<QString, QString>>& equalities);
    static QString quote(const QString& value);

    // Every record, page by page (1000 a page) until a page holds fewer.
    QCoro::Task<Result<QJsonArray>> listAll(QString collection, QString filter = {}, QString sort = {});
    QCoro::Task<Result<std::optional<QJsonObject>>> listOne(QString collection, QString filter);
    QCoro::Task<Result<QJsonObject>> get(QString collection, QString id);
    QCoro::Task<Result<QJsonObject>> create(QString collection, QJsonObject fields);
    QCoro::Task<Result<QJsonObject>> update(QString collection, QString id, QJsonObject fields);
    QCoro::Task<Status> remove(QString collection, QString id);
    // For records that exist at most once: a create refused only because an equal record exists
    // (a unique index) and a delete of a record already gone both count as done.
    QCoro::Task<Status> createUnlessExists(QString collection, QJsonObject fields);
    QCoro::Task<Status> removeIfExists(QString collection, QString id);

    // Saves the returned token and user record into the session store.
    QCoro::Task<Status> authWithPassword(QString identity, QString password);
    QCoro::Task<Status> requestPasswordReset(QString email);
    // Ends this session on the server: its token stops working there, on every copy.
    QCoro::Task<Status> signOut();

    // The user-facing text of a failed reply body.
    static QString errorMessage(const QByteArray& body);

private:
    // What a request needs of the client. Each call copies it before its first suspension, so that a
    // client destroyed meanwhile is never touched.
    struct Endpoint {
        QString baseUrl;
        QPointer<SessionStore> session;
    };
    Endpoint endpoint() const { return {m_baseUrl, m_session}; }
    // The server's answer as received; status 0 when none came.
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    static QCoro::Task<Reply> exchange(Endpoint to, QByteArray method, QString path, QUrlQuery query,
                                       std::optional<QJsonObject> body);
    static Result<QJsonValue> interpret(const Reply& reply);
    static QCoro::Task<Result<QJsonValue>> send(Endpoint to, QByteArray method, QString path, QUrlQuery query,
                                                std::optional<QJsonObject> body);
    SessionStore* m_session;
    QString m_baseUrl;
};

} // namespace kelora
