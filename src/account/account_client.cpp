/*
 * Talks to the account server's record API and turns each reply into a Result or a Status.
 * Requests pass through exchange, which adds the session's token, runs the HTTP call off the
 * calling thread and ends the session when the server refuses that token; interpret then makes
 * JSON or an error message of the reply. createUnlessExists and removeIfExists look at the raw
 * status between these two steps, while the other operations take both at once through send. The
 * session store is shared state: authWithPassword fills it and later requests read it.
 */
#include "account_client.h"

#include "host/address_check.h"
#include "host/http_client.h"
#include "platform/app_options.h"
#include "platform/async.h"
#include "platform/settings.h"

#include <QJsonDocument>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// The fallback text for when there is no usable reply or the server gave no message of its own.
const QString somethingWrong = u"Something went wrong."_s;
// Also the end test in listAll: if the server handed out smaller pages than asked for, the first
// would be taken for the last.
constexpr int pageSize = 1000;
constexpr int requestTimeoutMs = 30000;

// Encoding keeps the name a single path segment: "a/b" becomes "a%2Fb".
QString collectionPath(const QString& collection) {
    return u"/api/collections/%1/records"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(collection)));
}

// Whether a refused write names field errors and all of them say the value is taken.
bool onlyNotUnique(const QByteArray& body) {
    const QJsonObject data = QJsonDocument::fromJson(body).object().value("data").toObject();
    // No field is blamed, or the body is not JSON at all, so the refusal has some other cause than
    // a duplicate.
    if (data.isEmpty())
        return false;
    // One field with a different code is enough to make it a real refusal.
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it->toObject().value("code").toString() != u"validation_not_unique"_s)
            return false;
    return true;
}
} // namespace

AccountClient::AccountClient(SessionStore* session, QString baseUrl)
    : m_session(session), m_baseUrl(std::move(baseUrl)) {
    // The request paths begin with a slash, so every trailing one is removed here, before the
    // address is registered below.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
    // Nothing fetched on a provider's word may reach the server that holds the session.
    address_check::setAccountServer(m_baseUrl);
}

// The application's option wins over the stored setting, and the built-in address comes last. An
// empty string counts as not given.
QString AccountClient::resolveBaseUrl(const Settings& settings) {
    if (const QString given = AppOptions::accountServer(); !given.isEmpty())
        return given;
    if (const QString stored = settings.accountServerUrl(); !stored.isEmpty())
        return stored;
    return QString::fromLatin1(defaultBaseUrl);
}

QString AccountClient::quote(const QString& value) {
    // The server's filter parser knows one escape, a backslash before the quote; any other
    // backslash is itself. (A value that ends in a backslash cannot be quoted at all.)
    QString escaped = value;
    // Without this a quote inside the value would end the literal early and the rest would be read
    // as filter syntax.
    escaped.replace(QLatin1Char('"'), u"\\\""_s);
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// For user = u1 and kind = tv this gives: user = "u1" && kind = "tv". Only the values are quoted;
// field names go in as they are. An empty list gives an empty string, which listAll treats as no
// filter.
QString AccountClient::filter(const QList<QPair<QString, QString>>& equalities) {
    QStringList parts;
    for (const auto& [field, value] : equalities)
        parts << field + u" = "_s + quote(value);
    return parts.join(u" && "_s);
}

// A field's own message is preferred to the general one because it says what to correct. With
// several, the first non-empty one in the object's key order is used.
QString AccountClient::errorMessage(const QByteArray& body) {
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QJsonObject data = reply.value("data").toObject();
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString message = it->toObject().value("message").toString();
        if (!message.isEmpty())
            return message;
    }
    const QString message = reply.value("message").toString();
    return message.isEmpty() ? somethingWrong : message;
}

// One request and its raw reply, with error statuses passed on as they are for the caller to
// judge. All parameters are taken by value, since the coroutine is suspended during the request
// and references to the caller's temporaries would dangle.
QCoro::Task<AccountClient::Reply> AccountClient::exchange(Endpoint to, QByteArray method, QString path,
                                                          QUrlQuery query, std::optional<QJsonObject> body) {
    HttpRequest request;
    QUrl url(to.baseUrl + path);
    url.setQuery(query);
    request.url = url.toString(QUrl::FullyEncoded);
    request.method = method;
    request.timeoutMs = requestTimeoutMs;
    // The bodies of refused requests carry the messages and field codes that errorMessage and
    // onlyNotUnique read.
    request.readErrorBodies = true;
    request.headers = {{"Content-Type", "application/json"}, {"Accept-Language", "en-US"}};
    // Kept to be compared after the reply: if a new sign-in has replaced the token meanwhile, a
    // late 401 for the old one must not end the new session.
    const QString token = to.session ? to.session->token() : QString();
    if (!token.isEmpty())
        request.headers.append({"Authorization", token.toUtf8()});
    if (body)
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);

    const HttpResponse reply = co_await offThread([request] { return HttpClient::perform(request); });
    // No HTTP reply at all; interpret recognises this by status 0.
    if (!reply.ok)
        co_return Reply{};
    // The server no longer takes this token (signed out elsewhere, device deleted): signed out here.
    if (reply.status == 401 && !token.isEmpty() && to.session && to.session->token() == token)
        to.session->end(errorMessage(reply.body));
    co_return Reply{reply.status, reply.body};
}

// The order matters: failed transport first, then refusals, and only then is the body parsed as a
// result.
Result<QJsonValue> AccountClient::interpret(const Reply& reply) {
    if (reply.status == 0)
        return Result<QJsonValue>::fail(somethingWrong);
    if (reply.status >= 400)
        return Result<QJsonValue>::fail(errorMessage(reply.body));
    // A success without content, as a deletion may give. It has to be caught before the parser,
    // which reports an empty text as an error.
    if (reply.body.trimmed().isEmpty())
        return Result<QJsonValue>::ok(QJsonValue());
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &err);
    if (err.error != QJsonParseError::NoError)
        return Result<QJsonValue>::fail(somethingWrong);
    return Result<QJsonValue>::ok(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
}

QCoro::Task<Result<QJsonValue>> AccountClient::send(Endpoint to, QByteArray method, QString path,
                                                    QUrlQuery query, std::optional<QJsonObject> body) {
    co_return interpret(co_await exchange(std::move(to), std::move(method), std::move(path), std::move(query),
                                          std::move(body)));
}

// Reads page after page until one comes back short: 2500 records take three requests, and 2000
// also take three, the last one empty. If any page fails the whole call fails, so a caller never
// gets part of a list as if it were complete.
QCoro::Task<Result<QJsonArray>> AccountClient::listAll(QString collection, QString filter, QString sort) {
    // Taken once, so that all pages are asked of the same server and session.
    const Endpoint to = endpoint();
    QJsonArray all;
    for (int page = 1;; ++page) {
        QUrlQuery query;
        query.addQueryItem("page", QString::number(page));
        query.addQueryItem("perPage", QString::number(pageSize));
        // The loop ends on a short page and needs no total, so the server is spared the counting.
        query.addQueryItem("skipTotal", "1");
        // The filter joins its parts with "&&", which would split the query string, so it is
        // encoded before it is added.
        if (!filter.isEmpty())
            query.addQueryItem("filter", QString::fromLatin1(QUrl::toPercentEncoding(filter)));
        if (!sort.isEmpty())
            query.addQueryItem("sort", QString::fromLatin1(QUrl::toPercentEncoding(sort)));
        const auto reply =
            co_await send(to, QByteArrayLiteral("GET"), collectionPath(collection), query, std::nullopt);
        if (!reply)
            co_return Result<QJsonArray>::fail(reply.error());
        const QJsonArray items = reply.value().toObject().value("items").toArray();
        for (const QJsonValue& item : items)
            all.append(item);
        if (items.size() < pageSize)
            break;
    }
    co_return Result<QJsonArray>::ok(all);
}

// Finding nothing is a success with an empty optional; failure is kept for requests that went
// wrong. If several records match, the one the server lists first is returned.
QCoro::Task<Result<std::optional<QJsonObject>>> AccountClient::listOne(QString collection, QString filter) {
    QUrlQuery query;
    query.addQueryItem("page", "1");
    query.addQueryItem("perPage", "1");
    query.addQueryItem("skipTotal", "1");
    query.addQueryItem("filter", QString::fromLatin1(QUrl::toPercentEncoding(filter)));
    const auto reply =
        co_await send(endpoint(), QByteArrayLiteral("GET"), collectionPath(collection), query, std::nullopt);
    if (!reply)
        co_return Result<std::optional<QJsonObject>>::fail(reply.error());
    const QJsonArray items = reply.value().toObject().value("items").toArray();
    if (items.isEmpty())
        co_return Result<std::optional<QJsonObject>>::ok(std::nullopt);
    co_return Result<std::optional<QJsonObject>>::ok(items.first().toObject());
}

QCoro::Task<Result<QJsonObject>> AccountClient::get(QString collection, QString id) {
    const auto reply =
        co_await send(endpoint(), QByteArrayLiteral("GET"),
                      collectionPath(collection) + "/" + QUrl::toPercentEncoding(id), {}, std::nullopt);
    if (!reply)
        co_return Result<QJsonObject>::fail(reply.error());
    co_return Result<QJsonObject>::ok(reply.value().toObject());
}

QCoro::Task<Result<QJsonObject>> AccountClient::create(QString collection, QJsonObject fields) {
    const auto reply =
        co_await send(endpoint(), QByteArrayLiteral("POST"), collectionPath(collection), {}, fields);
    if (!reply)
        co_return Result<QJsonObject>::fail(reply.error());
    co_return Result<QJsonObject>::ok(reply.value().toObject());
}

// PATCH sends just the given fields; the result is the record as the server returns it.
QCoro::Task<Result<QJsonObject>> AccountClient::update(QString collection, QString id, QJsonObject fields) {
    const auto reply =
        co_await send(endpoint(), QByteArrayLiteral("PATCH"),
                      collectionPath(collection) + "/" + QUrl::toPercentEncoding(id), {}, fields);
    if (!reply)
        co_return Result<QJsonObject>::fail(reply.error());
    co_return Result<QJsonObject>::ok(reply.value().toObject());
}

// A record that is already gone is a failure here; removeIfExists is the variant that accepts it.
QCoro::Task<Status> AccountClient::remove(QString collection, QString id) {
    const auto reply =
        co_await send(endpoint(), QByteArrayLiteral("DELETE"),
                      collectionPath(collection) + "/" + QUrl::toPercentEncoding(id), {}, std::nullopt);
    if (!reply)
        co_return Status::fail(reply.error());
    co_return okStatus();
}

// Counts "already there" as success, so it can be repeated. The existing record is left as it is
// and the new fields are not merged into it. It calls exchange directly because interpret would
// reduce the reply to a message and lose the field codes.
QCoro::Task<Status> AccountClient::createUnlessExists(QString collection, QJsonObject fields) {
    const Reply reply =
        co_await exchange(endpoint(), QByteArrayLiteral("POST"), collectionPath(collection), {}, fields);
    if (reply.status == 400 && onlyNotUnique(reply.body))
        co_return okStatus();
    const auto r = interpret(reply);
    if (!r)
        co_return Status::fail(r.error());
    co_return okStatus();
}

QCoro::Task<Status> AccountClient::removeIfExists(QString collection, QString id) {
    const Reply reply =
        co_await exchange(endpoint(), QByteArrayLiteral("DELETE"),
                          collectionPath(collection) + "/" + QUrl::toPercentEncoding(id), {}, std::nullopt);
    // Tested before interpret, which treats every status from 400 up as an error.
    if (reply.status == 404)
        co_return okStatus();
    const auto r = interpret(reply);
    if (!r)
        co_return Status::fail(r.error());
    co_return okStatus();
}

QCoro::Task<Status> AccountClient::authWithPassword(QString identity, QString password) {
    // Held across the request so that the token goes to the session the sign-in began with.
    // Without a session the call still succeeds, but nothing is saved.
    const Endpoint to = endpoint();
    const auto reply =
        co_await send(to, QByteArrayLiteral("POST"), u"/api/collections/users/auth-with-password"_s, {},
                      QJsonObject{{"identity", identity}, {"password", password}});
    if (!reply)
        co_return Status::fail(reply.error());
    const QJsonObject o = reply.value().toObject();
    if (to.session)
        to.session->save(o.value("token").toString(), o.value("record").toObject());
    co_return okStatus();
}

QCoro::Task<Status> AccountClient::requestPasswordReset(QString email) {
    const auto reply =
        co_await send(endpoint(), QByteArrayLiteral("POST"),
                      u"/api/collections/users/request-password-reset"_s, {}, QJsonObject{{"email", email}});
    if (!reply)
        co_return Status::fail(reply.error());
    co_return okStatus();
}

// Tells the server only, and does not clear the local session on success. The token must still be
// in the store when this is called, or the request goes out without it.
QCoro::Task<Status> AccountClient::signOut() {
    const auto reply =
        co_await send(endpoint(), QByteArrayLiteral("POST"), u"/api/kelora/sign-out"_s, {}, std::nullopt);
    if (!reply)
        co_return Status::fail(reply.error());
    co_return okStatus();
}

} // namespace kelora
