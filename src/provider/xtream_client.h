#pragma once

#include "catalog_types.h"
#include "platform/kinds.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// Client of an Xtream Codes panel's player API ("{server}/player_api.php"). Every call takes the
// server address as stored (normalised per request), the user name and the password, and goes
// through xtreamFetch (proxy, native fetch, 30 s reply time-out). Replies come back raw; JSON is
// parsed on a worker thread. Nothing here logs: the URLs carry the credentials.

// Unreachable servers fail with provider_text::xtreamUnreachable (transport.h).
namespace xtream_text {
inline const QString invalidCredentials = u"Invalid Xtream Codes credentials. Authentication failed."_s;
inline const QString notPanel =
    u"The server answers, but there is no Xtream Codes panel at this address. Check the URL and try again."_s;
// .arg(status)
inline const QString authHttpStatus = u"Xtream Codes server returned HTTP %1. Authentication failed."_s;
// .arg(status)
inline const QString notActive = u"Xtream Codes account is not active. Status: %1"_s;
// .arg(status, action)
inline const QString listHttpStatus = u"HTTP %1 fetching %2"_s;
// .arg(action): a catalogue list that is not a whole JSON array (cut off, or another shape).
inline const QString listUnreadable = u"Unreadable reply fetching %1"_s;
} // namespace xtream_text

// "{base}/player_api.php?username=..&password=..[&action=..]", credentials percent-encoded.
QString xtreamAuthUrl(const QString& server, const QString& username, const QString& password,
                      const QString& action = {});
// "{base}/player_api.php?" + form encoding of username, password, action and the extras, in order.
QString xtreamListUrl(const QString& server, const QString& username, const QString& password,
                      const QString& action, const QList<QPair<QString, QString>>& extra = {});

// The login reply ({"user_info": {...}, ...}) of an active account, or one of the fixed texts.
QCoro::Task<Result<QJsonObject>> xtreamAuthenticate(QString server, QString username, QString password);

// Length of the array an action answers with, or none on any failure or another shape.
QCoro::Task<std::optional<qint64>> xtreamCountItems(QString server, QString username, QString password,
                                                    QString action);

// What the providers page shows and stores about an account.
struct XtreamAccountInfo {
    std::optional<QString> expires; // ISO-8601 UTC with milliseconds
    std::optional<qint64> max_streams;
    std::optional<qint64> current_streams;
    std::optional<qint64> channels;
    std::optional<qint64> movies;
    std::optional<qint64> series;
    // {expires, max_streams, current_streams, channels, movies, series}; none as null.
    QJsonObject toJson() const;
};

// Login, then the three item counts in parallel.
QCoro::Task<Result<XtreamAccountInfo>> xtreamAccountInfo(QString server, QString username, QString password);
// The summary of an already parsed login reply (counts left empty).
XtreamAccountInfo accountSummaryOf(const QJsonObject& loginReply);

// The array an action answers with (empty for another shape or non-JSON); fails on a status outside
// 2xx with "HTTP {status} fetching {action}" and on transport errors with xtreamFetch's texts.
QCoro::Task<Result<QJsonArray>> xtreamList(QString server, QString username, QString password, QString action,
                                           QList<QPair<QString, QString>> extra = {});

// The array a list reply holds; none when the body is not JSON or holds another shape.
std::optional<QJsonArray> xtreamArrayReply(const QByteArray& body);

QCoro::Task<Result<QJsonArray>> getLiveCategories(QString server, QString username, QString password);
QCoro::Task<Result<QJsonArray>> getVodCategories(QString server, QString username, QString password);
QCoro::Task<Result<QJsonArray>> getSeriesCategories(QString server, QString username, QString password);
// One category when `categoryId` is not empty, else the whole list.
QCoro::Task<Result<QJsonArray>> getVodStreams(QString server, QString username, QString password,
                                              QString categoryId = {});
QCoro::Task<Result<QJsonArray>> getSeries(QString server, QString username, QString password,
                                          QString categoryId = {});
// The series info object; {"episodes": {}} when the reply is not a JSON object.
QCoro::Task<Result<QJsonObject>> getSeriesInfo(QString server, QString username, QString password,
                                               QString seriesId);
// A movie's info object ({"info": {...}, "movie_data": {...}}); an empty object when the reply is
// not a JSON object.
QCoro::Task<Result<QJsonObject>> getVodInfo(QString server, QString username, QString password,
                                            QString vodId);

// The whole catalogue: the three category lists in parallel, then the live, movie and series item
// lists one after the other through a ConnectionLimiter of `connectionLimit`. Progress comes in the
// order categories 0/1, live 0/1, vod 0/1, series 0/1, done 1. The first error fails it all; so does
// a list that is not a JSON array (xtream_text::listUnreadable), so that the cache keeps the last
// good catalogue.
QCoro::Task<Result<ProviderCatalog>> xtreamFetchCatalog(QString server, QString username, QString password,
                                                        int connectionLimit = 3, ProgressFn progress = {});

// The same fetch for readers of the raw replies: the category lists come back parsed, while each
// item list is handed to `onItems`, with its type's categories, as the bytes the panel sent (with
// spare capacity of replyPadding after them) as soon as it has arrived, before the next one is
// requested. When the fetch fails later, the lists handed over so far are not part of any result.
struct CatalogCategories {
    QJsonArray live;
    QJsonArray vod;
    QJsonArray series;
};
using ItemsReplyFn = std::function<void(ContentType type, const QJsonArray& categories, QByteArray reply)>;
QCoro::Task<Result<CatalogCategories>> xtreamFetchCatalogReplies(QString server, QString username,
                                                                 QString password, int connectionLimit,
                                                                 ProgressFn progress, ItemsReplyFn onItems);

} // namespace kelora
