/*
 * Asks a panel's player_api.php for logins, account summaries, catalogue lists and single item
 * details, and turns the replies into Result or optional values. Requests are built by one of two
 * URL builders, sent, checked for HTTP status and then parsed, with larger bodies handled on
 * another thread. The full catalogue load fetches the three category lists together, then the
 * three item lists one after another through a ConnectionLimiter. It hands each raw item reply to
 * a callback, and xtreamFetchCatalog builds on it by collecting those replies and parsing them at
 * the end. The single list calls read an unparsable reply as empty, while the catalogue path
 * reports it as an error.
 */
#include "xtream_client.h"

#include "connection_limiter.h"
#include "host/http_client.h"
#include "json_reply.h"
#include "platform/async.h"
#include "transport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace kelora {

namespace {

// The outcome of one parse. ok() speaks only for the syntax: a valid document may still be an
// object where an array is wanted, so callers check the shape as well.
struct ParsedJson {
    QJsonDocument doc;
    QJsonParseError error{};
    bool ok() const { return error.error == QJsonParseError::NoError; }
};

ParsedJson parseNow(const QByteArray& body) {
    ParsedJson p;
    p.doc = QJsonDocument::fromJson(body, &p.error);
    return p;
}

// Catalogue replies run to tens of megabytes: parse them away from the caller's thread.
QCoro::Task<ParsedJson> parseJson(QByteArray body) {
    // Below 64 KiB the parse runs at once on the calling thread, as a thread switch would bring
    // little for so small a body.
    if (body.size() < 64 * 1024)
        co_return parseNow(body);
    co_return co_await offThread([body] { return parseNow(body); });
}

QString apiBase(const QString& server) {
    return normalizeServerUrl(server) + QString::fromLatin1("/player_api.php?");
}

// JavaScript-style truthiness of a JSON value.
bool truthy(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        // NaN needs its own test because it compares unequal to 0 and would otherwise count as
        // true.
        return v.toDouble() != 0 && !std::isnan(v.toDouble());
    case QJsonValue::String:
        return !v.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        // Containers are true even when empty, so [] and {} pass here; baseTenInteger then refuses
        // them because they are neither number nor text.
        return true;
    default:
        return false;
    }
}

// parseInt(String(v), 10): leading blanks, a sign, then as many digits as there are.
std::optional<qint64> baseTenInteger(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound lies just under 2^63 (about 9.223e18): casting a double outside the qint64
        // range is undefined behaviour, so such values, infinities and NaN are turned away before
        // the cast below.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (!v.isString())
        return std::nullopt;
    const QString s = v.toString().trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        negative = s.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    const qsizetype first = i;
    // isDigit also accepts decimal digits of other scripts; the limit of 128 keeps to ASCII, where
    // subtracting '0' gives the digit. Reading stops at the first other character, so "12.7" gives
    // 12 and "-5x" gives -5.
    for (; i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128; ++i) {
        // Leaves room for one more digit whatever it is: 922337203685477579 * 10 + 9 is
        // 9223372036854775799, just below the qint64 maximum of 9223372036854775807. A larger
        // prefix gives none instead of overflowing.
        if (value > 922337203685477579LL)
            return std::nullopt;
        value = value * 10 + (s.at(i).unicode() - '0');
    }
    // No digit was read, as with "", "+" or "abc": none, which is different from a parsed 0.
    if (i == first)
        return std::nullopt;
    return negative ? -value : value;
}

// A count or date as a number, numeric text or a flag; zero, like a missing value, is none.
std::optional<qint64> summaryNumber(const QJsonValue& v) {
    if (!truthy(v))
        return std::nullopt;
    // true counts as 1, while false has already left above. The text "0" is truthy, since it is
    // not empty, and is only dropped by the comparison with 0 on the next line.
    const std::optional<qint64> n = v.isBool() ? std::optional<qint64>(1) : baseTenInteger(v);
    return n == 0 ? std::nullopt : n;
}

// Proxies and panels send null, {} or "" where an empty list is meant.
bool isEmptyListReply(const QByteArray& body) {
    // The accepted forms are at most four characters plus blanks, so the size check spares a long
    // catalogue body the copy and the replacements below.
    if (body.size() > 64)
        return false;
    QByteArray compact = body;
    compact.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
    // "{ }" with a line break after it is reduced to "{}" and matches. A body of no bytes at all
    // matches none of the four, so it is not taken for an empty list.
    return compact == "null" || compact == "{}" || compact == "\"\"" || compact == "[]";
}

// Gives the body that stands for an empty list, with replyPadding bytes of capacity reserved past
// its two characters; size() stays 2.
QByteArray emptyListReply() {
    QByteArray body("[]");
    body.reserve(body.size() + replyPadding);
    return body;
}

// Writes none as JSON null. The number goes through a double, which is exact for whole numbers up
// to 2^53.
QJsonValue orNull(const std::optional<qint64>& v) {
    return v ? QJsonValue(static_cast<double>(*v)) : QJsonValue();
}

std::optional<QJsonArray> arrayOf(const ParsedJson& p) {
    return p.ok() && p.doc.isArray() ? std::optional<QJsonArray>(p.doc.array()) : std::nullopt;
}

// Makes a failed parse and a reply of another shape look like an empty list. Use arrayOf where the
// caller has to tell these apart.
QJsonArray arrayOrEmpty(const ParsedJson& p) {
    return arrayOf(p).value_or(QJsonArray());
}

} // namespace

// Parses on the calling thread whatever the size, unlike parseJson. None means the body is not
// valid JSON or its top level is not an array.
std::optional<QJsonArray> xtreamArrayReply(const QByteArray& body) {
    return arrayOf(parseNow(body));
}

// With an empty action the URL asks for the login reply; otherwise "&action=" and the name are
// appended. The action goes in as it stands, without encoding, so pass only names that need none,
// such as "get_series".
QString xtreamAuthUrl(const QString& server, const QString& username, const QString& password,
                      const QString& action) {
    QString url = apiBase(server) + QString::fromLatin1("username=") + encodeUriComponent(username) +
                  QString::fromLatin1("&password=") + encodeUriComponent(password);
    if (!action.isEmpty())
        url += QString::fromLatin1("&action=") + action;
    return url;
}

// Sends every parameter through formEncode, the action included, in the order username, password,
// action, then the extras. Values in `extra` are therefore passed unencoded.
QString xtreamListUrl(const QString& server, const QString& username, const QString& password,
                      const QString& action, const QList<QPair<QString, QString>>& extra) {
    QList<QPair<QString, QString>> params{{QString::fromLatin1("username"), username},
                                          {QString::fromLatin1("password"), password},
                                          {QString::fromLatin1("action"), action}};
    params += extra;
    return apiBase(server) + formEncode(params);
}

// Works from the outside in: transport, HTTP status, JSON syntax, user_info, then the auth and
// status members. Each stage has its own message, and only a reply that passes them all is
// returned, as the whole root object, so that accountSummaryOf can read it without a second
// request.
QCoro::Task<Result<QJsonObject>> xtreamAuthenticate(QString server, QString username, QString password) {
    using R = Result<QJsonObject>;
    const auto reply = co_await xtreamFetch(xtreamAuthUrl(server, username, password));
    if (!reply)
        co_return R::fail(provider_text::xtreamUnreachable);
    const int httpStatus = reply.value().status;
    if (httpStatus == 401 || httpStatus == 403)
        co_return R::fail(xtream_text::invalidCredentials);
    if (httpStatus == 404)
        co_return R::fail(xtream_text::notPanel);
    // Only 200 is accepted here, whereas the list and info requests go by isSuccess.
    if (httpStatus != 200)
        co_return R::fail(xtream_text::authHttpStatus.arg(httpStatus));
    const ParsedJson parsed = co_await parseJson(reply.value().body);
    if (!parsed.ok())
        co_return R::fail(
            QString::fromLatin1("%1 at offset %2").arg(parsed.error.errorString()).arg(parsed.error.offset));
    // object() is empty when the top level is an array, so such a reply ends in the user_info
    // check below as invalid credentials.
    const QJsonObject root = parsed.doc.object();
    const QJsonValue info = root.value(QLatin1String("user_info"));
    if (!info.isObject() || info.toObject().isEmpty())
        co_return R::fail(xtream_text::invalidCredentials);
    const QJsonObject user = info.toObject();
    // Panels answer a wrong login with status 200 and {"user_info": {"auth": 0}}.
    const QJsonValue auth = user.value(QLatin1String("auth"));
    // Refuses 0, false and "0" (also with blanks around it). A missing or null auth matches none
    // of these and passes, leaving the decision to status.
    if ((auth.isDouble() && auth.toDouble() == 0) || (auth.isBool() && !auth.toBool()) ||
        (auth.isString() && auth.toString().trimmed() == QLatin1String("0")))
        co_return R::fail(xtream_text::invalidCredentials);
    const QJsonValue status = user.value(QLatin1String("status"));
    // A missing, null or empty status passes; any other must be exactly "Active". With "Banned"
    // the login fails and that word is put into the message.
    if (truthy(status) && status != QJsonValue(QString::fromLatin1("Active")))
        co_return R::fail(xtream_text::notActive.arg(status.toVariant().toString()));
    co_return R::ok(root);
}

// None stands for a failed request or a status other than 200, so callers can tell "not known"
// from a number.
QCoro::Task<std::optional<qint64>> xtreamCountItems(QString server, QString username, QString password,
                                                    QString action) {
    auto reply = co_await xtreamFetch(xtreamAuthUrl(server, username, password, action));
    if (!reply || reply.value().status != 200)
        co_return std::nullopt;
    // The whole list only to count it: read in place rather than built into a document.
    auto count = [body = std::move(reply).value().body]() mutable {
        // The lambda is mutable so that the body can be moved on into jsonArrayLength; in a const
        // lambda the move would turn into a copy.
        return jsonArrayLength(std::move(body));
    };
    co_return co_await offThread(std::move(count));
}

// All six keys are present whatever is known; an absent value is written as null.
QJsonObject XtreamAccountInfo::toJson() const {
    return QJsonObject{
        {"expires", expires ? QJsonValue(*expires) : QJsonValue()},
        {"max_streams", orNull(max_streams)},
        {"current_streams", orNull(current_streams)},
        {"channels", orNull(channels)},
        {"movies", orNull(movies)},
        {"series", orNull(series)},
    };
}

// Fills only what the login reply holds; channels, movies and series stay unset for
// xtreamAccountInfo. With max_connections "2" and active_cons "0" the result has max_streams 2 and
// no current_streams.
XtreamAccountInfo accountSummaryOf(const QJsonObject& loginReply) {
    const QJsonObject user = loginReply.value(QLatin1String("user_info")).toObject();
    XtreamAccountInfo info;
    // A zero expiry means "no expiry" on panels, not 1 January 1970.
    if (const auto seconds = summaryNumber(user.value(QLatin1String("exp_date"))); seconds && *seconds != 0) {
        // Checked before scaling: a panel's nonsense date must not overflow the product.
        constexpr qint64 latest = 8640000000000LL;
        // At the limit the product is 8.64e15 milliseconds, far inside 64 bits. A date beyond it
        // leaves expires unset and the rest of the summary still counts.
        if (*seconds >= -latest && *seconds <= latest)
            info.expires =
                QDateTime::fromMSecsSinceEpoch(*seconds * 1000, Qt::UTC).toString(Qt::ISODateWithMs);
    }
    info.max_streams = summaryNumber(user.value(QLatin1String("max_connections")));
    info.current_streams = summaryNumber(user.value(QLatin1String("active_cons")));
    return info;
}

// The login comes first, and its failure ends the call before any list is requested. After that
// nothing fails the whole: a count that cannot be had leaves its own field empty.
QCoro::Task<Result<XtreamAccountInfo>> xtreamAccountInfo(QString server, QString username, QString password) {
    const auto login = co_await xtreamAuthenticate(server, username, password);
    if (!login)
        co_return Result<XtreamAccountInfo>::fail(login.error());
    XtreamAccountInfo info = accountSummaryOf(login.value());
    // A QCoro task starts running when it is created, so the three counts are under way together;
    // the co_awaits below only collect them. Awaiting each call in place would run them one by
    // one.
    auto live = xtreamCountItems(server, username, password, QString::fromLatin1("get_live_streams"));
    auto vod = xtreamCountItems(server, username, password, QString::fromLatin1("get_vod_streams"));
    auto series = xtreamCountItems(server, username, password, QString::fromLatin1("get_series"));
    info.channels = co_await live;
    info.movies = co_await vod;
    info.series = co_await series;
    co_return Result<XtreamAccountInfo>::ok(info);
}

// Transport and HTTP errors are reported, but a body that is not a JSON array comes back as a
// successful empty list. Code that replaces stored data with the result needs the stricter
// catalogArray.
QCoro::Task<Result<QJsonArray>> xtreamList(QString server, QString username, QString password, QString action,
                                           QList<QPair<QString, QString>> extra) {
    using R = Result<QJsonArray>;
    const auto reply = co_await xtreamFetch(xtreamListUrl(server, username, password, action, extra));
    if (!reply)
        co_return R::fail(reply.error());
    if (!isSuccess(reply.value().status))
        co_return R::fail(xtream_text::listHttpStatus.arg(reply.value().status).arg(action));
    co_return R::ok(arrayOrEmpty(co_await parseJson(reply.value().body)));
}

QCoro::Task<Result<QJsonArray>> getLiveCategories(QString server, QString username, QString password) {
    co_return co_await xtreamList(server, username, password, QString::fromLatin1("get_live_categories"));
}

QCoro::Task<Result<QJsonArray>> getVodCategories(QString server, QString username, QString password) {
    co_return co_await xtreamList(server, username, password, QString::fromLatin1("get_vod_categories"));
}

QCoro::Task<Result<QJsonArray>> getSeriesCategories(QString server, QString username, QString password) {
    co_return co_await xtreamList(server, username, password, QString::fromLatin1("get_series_categories"));
}

QCoro::Task<Result<QJsonArray>> getVodStreams(QString server, QString username, QString password,
                                              QString categoryId) {
    QList<QPair<QString, QString>> extra;
    // An empty id leaves category_id out of the query altogether, so no category is asked for.
    if (!categoryId.isEmpty())
        extra.append({QString::fromLatin1("category_id"), categoryId});
    co_return co_await xtreamList(server, username, password, QString::fromLatin1("get_vod_streams"), extra);
}

QCoro::Task<Result<QJsonArray>> getSeries(QString server, QString username, QString password,
                                          QString categoryId) {
    QList<QPair<QString, QString>> extra;
    // As in getVodStreams, the parameter is left out for an empty id, not sent with an empty
    // value.
    if (!categoryId.isEmpty())
        extra.append({QString::fromLatin1("category_id"), categoryId});
    co_return co_await xtreamList(server, username, password, QString::fromLatin1("get_series"), extra);
}

namespace {
// One item's info object (`action` with `idName`=`id`); an empty object when the reply is not one.
QCoro::Task<Result<QJsonObject>> xtreamInfo(QString server, QString username, QString password,
                                            QString action, QString idName, QString id) {
    using R = Result<QJsonObject>;
    const QList<QPair<QString, QString>> extra{{idName, id}};
    const auto reply = co_await xtreamFetch(xtreamListUrl(server, username, password, action, extra));
    if (!reply)
        co_return R::fail(reply.error());
    if (!isSuccess(reply.value().status))
        co_return R::fail(xtream_text::listHttpStatus.arg(reply.value().status).arg(action));
    const ParsedJson parsed = co_await parseJson(reply.value().body);
    co_return R::ok(parsed.ok() && parsed.doc.isObject() ? parsed.doc.object() : QJsonObject());
}
} // namespace

QCoro::Task<Result<QJsonObject>> getSeriesInfo(QString server, QString username, QString password,
                                               QString seriesId) {
    auto info = co_await xtreamInfo(server, username, password, QString::fromLatin1("get_series_info"),
                                    QString::fromLatin1("series_id"), seriesId);
    if (info) {
        // null, "" or a missing member where the seasons are expected: a series without episodes.
        const QJsonValue episodes = info.value().value(QLatin1String("episodes"));
        // Both an object and an array are kept as they came, so callers must handle either shape;
        // anything else is replaced by an empty object. A failed result is passed on untouched.
        if (!episodes.isObject() && !episodes.isArray())
            info.value().insert(QLatin1String("episodes"), QJsonObject());
    }
    co_return info;
}

QCoro::Task<Result<QJsonObject>> getVodInfo(QString server, QString username, QString password,
                                            QString vodId) {
    co_return co_await xtreamInfo(server, username, password, QString::fromLatin1("get_vod_info"),
                                  QString::fromLatin1("vod_id"), vodId);
}

namespace {

// Pairs a list with its place in the order of completion, because the caller awaits the lists in a
// fixed order and could not otherwise tell which one failed first.
struct OrderedList {
    Result<QJsonArray> result;
    int finishedAs = 0; // completion order among its siblings
};

// A catalogue list must be a whole JSON array: an empty list in place of a reply that was cut off
// or of another shape would replace the cached catalogue with nothing.
QCoro::Task<Result<QJsonArray>> catalogArray(Result<HttpReply> reply, QString action) {
    using R = Result<QJsonArray>;
    if (!reply)
        co_return R::fail(reply.error());
    if (!isSuccess(reply.value().status))
        co_return R::fail(xtream_text::listHttpStatus.arg(reply.value().status).arg(action));
    // Has to come before the parse: null, {} and "" would otherwise fail the array check below and
    // turn an empty section into an error.
    if (isEmptyListReply(reply.value().body))
        co_return R::ok(QJsonArray());
    auto items = arrayOf(co_await parseJson(reply.value().body));
    if (!items)
        co_return R::fail(xtream_text::listUnreadable.arg(action));
    co_return R::ok(std::move(*items));
}

// The strings are taken by value so that they live in the coroutine's frame across its
// suspensions, and the counter is shared so that it lasts as long as the last sibling using it.
QCoro::Task<OrderedList> listInOrder(QString server, QString username, QString password, QString action,
                                     std::shared_ptr<int> finished) {
    auto reply = co_await xtreamFetch(xtreamListUrl(server, username, password, action));
    Result<QJsonArray> result = co_await catalogArray(std::move(reply), action);
    // The number is taken once the reply is parsed, so it ranks finished results and not arrivals.
    // The counter is a plain int: the siblings must resume on one thread.
    co_return OrderedList{std::move(result), (*finished)++};
}

// Fetches one item list without parsing it. Only the short empty forms are recognised and replaced
// by "[]"; whether other bodies are arrays is for the receiver to check. The limiter is borrowed
// and must outlive the task.
QCoro::Task<Result<QByteArray>> sectionReply(ConnectionLimiter* limiter, QString url, QString action) {
    using R = Result<QByteArray>;
    auto reply = co_await limiter->fetch(url);
    if (!reply)
        co_return R::fail(reply.error());
    if (!isSuccess(reply.value().status))
        co_return R::fail(xtream_text::listHttpStatus.arg(reply.value().status).arg(action));
    if (isEmptyListReply(reply.value().body))
        co_return R::ok(emptyListReply());
    co_return R::ok(std::move(reply).value().body);
}

} // namespace

// Returns the categories and delivers the items only through onItems. When a later section fails,
// the callbacks of the earlier ones have already run, so a receiver must not treat what it got as
// complete until this succeeds.
QCoro::Task<Result<CatalogCategories>> xtreamFetchCatalogReplies(QString server, QString username,
                                                                 QString password, int connectionLimit,
                                                                 ProgressFn progress, ItemsReplyFn onItems) {
    using R = Result<CatalogCategories>;
    const auto report = [&progress](const char* step, int value) {
        if (progress)
            progress(QString::fromLatin1(step), value);
    };
    report("categories", 0);
    // Counts completions from 0 across the three tasks below, which run at the same time.
    auto finished = std::make_shared<int>(0);
    auto liveTask =
        listInOrder(server, username, password, QString::fromLatin1("get_live_categories"), finished);
    auto vodTask =
        listInOrder(server, username, password, QString::fromLatin1("get_vod_categories"), finished);
    auto seriesTask =
        listInOrder(server, username, password, QString::fromLatin1("get_series_categories"), finished);
    std::vector<OrderedList> lists;
    // All three are awaited before any error is looked at, so none is still running when the
    // function returns. The order live, vod, series is relied on by the indexes 0 to 2 further
    // down.
    lists.push_back(co_await liveTask);
    lists.push_back(co_await vodTask);
    lists.push_back(co_await seriesTask);
    const OrderedList* firstError = nullptr;
    // Picks the failure that happened first, not the first in the list: if live failed as number 2
    // and series as number 0, the series error is reported. The pointer stays valid because the
    // vector no longer grows.
    for (const OrderedList& l : lists)
        if (!l.result && (!firstError || l.finishedAs < firstError->finishedAs))
            firstError = &l;
    if (firstError)
        co_return R::fail(firstError->result.error());
    report("categories", 1);

    CatalogCategories categories{lists[0].result.value(), lists[1].result.value(), lists[2].result.value()};
    // Ties a progress step to its request and to the categories that go with it. The pointer leads
    // into the local `categories`, which must stay in place until the loop ends.
    struct Section {
        const char* step;
        const char* action;
        ContentType type;
        const QJsonArray* categories;
    };
    const Section sections[] = {{"live", "get_live_streams", ContentType::Live, &categories.live},
                                {"vod", "get_vod_streams", ContentType::Vod, &categories.vod},
                                {"series", "get_series", ContentType::Series, &categories.series}};
    ConnectionLimiter limiter(connectionLimit);
    // One section is fetched and handed over before the next is requested, so this loop does not
    // gather the large bodies side by side.
    for (const Section& s : sections) {
        report(s.step, 0);
        const QString action = QString::fromLatin1(s.action);
        auto reply =
            co_await sectionReply(&limiter, xtreamListUrl(server, username, password, action), action);
        if (!reply)
            co_return R::fail(reply.error());
        // The callback runs before the step is reported as finished. Without a callback the reply
        // is simply dropped.
        if (onItems)
            onItems(s.type, *s.categories, std::move(reply).value());
        report(s.step, 1);
    }
    report("done", 1);
    co_return R::ok(categories);
}

QCoro::Task<Result<ProviderCatalog>> xtreamFetchCatalog(QString server, QString username, QString password,
                                                        int connectionLimit, ProgressFn progress) {
    using R = Result<ProviderCatalog>;
    // Three slots, one for each section; shared so that the callback holds its own reference to
    // them.
    auto replies = std::make_shared<std::vector<QByteArray>>(3);
    const ItemsReplyFn keep = [replies](ContentType type, const QJsonArray&, QByteArray reply) {
        (*replies)[static_cast<size_t>(type)] = std::move(reply);
    };
    // The "done" step is reported within this call, before the item bodies are parsed below.
    const auto categories =
        co_await xtreamFetchCatalogReplies(server, username, password, connectionLimit, progress, keep);
    if (!categories)
        co_return R::fail(categories.error());
    ProviderCatalog catalog;
    CatalogSection* targets[] = {&catalog.live, &catalog.vod, &catalog.series};
    const QJsonArray* lists[] = {&categories.value().live, &categories.value().vod,
                                 &categories.value().series};
    const char* actions[] = {"get_live_streams", "get_vod_streams", "get_series"};
    for (size_t i = 0; i < 3; ++i) {
        targets[i]->categories = *lists[i];
        // Takes the body out of its slot, so its raw text need not stay in memory while the later
        // sections are parsed. Empty sections arrive here as "[]" and give an empty array, so none
        // means an unreadable reply, which fails the whole catalogue.
        auto items = arrayOf(co_await parseJson(std::exchange((*replies)[i], QByteArray())));
        if (!items)
            co_return R::fail(xtream_text::listUnreadable.arg(QLatin1String(actions[i])));
        targets[i]->streams = std::move(*items);
    }
    co_return R::ok(catalog);
}

} // namespace kelora
