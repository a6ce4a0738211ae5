#pragma once

#include "db.h"
#include "platform/async.h"
#include "platform/result.h"
#include "provider_data.h"
#include "stream_index.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <type_traits>

// Blocking access to the catalogue database, for worker threads. Every function runs inside the
// caller's connection and throws db::Error on failure.
namespace kelora::catalog::store {

QString databasePath(const QString& name = QLatin1String(databaseName));

// Opens (creating if needed) and brings the schema up to databaseVersion: missing tables and
// indexes are created, existing rows are kept.
std::unique_ptr<db::Connection> open(const QString& path);
// Opens an existing database that must already be at `version`; never changes the schema.
std::unique_ptr<db::Connection> openExisting(const QString& path, int version);
// Once a connection's writes have filled the write-ahead log past a few megabytes, copies the log
// back into the database on the io pool, after the caller has its result.
void checkpointWhenDue(const QString& path, const db::Connection& c);

void putCatalogFile(db::Connection& c, const QString& playlistId, const QString& type,
                    const CatalogFile& file);
std::optional<CatalogFile> getCatalogFile(db::Connection& c, const QString& playlistId, const QString& type);
std::optional<QString> getCatalogVersion(db::Connection& c, const QString& playlistId, const QString& type);
// Single columns of the whole-catalogue record, without parsing the rest. The streams are those of
// one category when `categoryId` selects one (see hasCategory).
std::optional<QJsonArray> getFileStreams(db::Connection& c, const QString& playlistId, const QString& type,
                                         const QJsonValue& categoryId);
std::optional<QJsonArray> getFileCategories(db::Connection& c, const QString& playlistId,
                                            const QString& type);

void putCategories(db::Connection& c, const QString& playlistId, const QString& type,
                   const QJsonArray& categories);
std::optional<QJsonArray> getCategories(db::Connection& c, const QString& playlistId, const QString& type);

// Meta records as stored, that is without passwords.
void putMeta(db::Connection& c, const QJsonObject& record);
std::optional<QJsonObject> getMeta(db::Connection& c, const QString& id);
QList<QJsonObject> getAllMetas(db::Connection& c);

void putGuide(db::Connection& c, const QString& playlistId, const QString& fetchedAt,
              const QJsonArray& programs);
std::optional<QJsonArray> getGuide(db::Connection& c, const QString& playlistId);

// Replaces the pair's index rows and count in one write transaction; returns the count.
qint64 writeIndex(db::Connection& c, const QString& playlistId, const QString& type,
                  const QJsonArray& streams);
// Rebuilds the pair's index, count and categories record from its whole-catalogue record in one write
// transaction; the number of items indexed, 0 without a record.
qint64 rebuildIndex(db::Connection& c, const QString& playlistId, const QString& type);
std::optional<qint64> getCount(db::Connection& c, const QString& playlistId, const QString& type);

// Walks the title index (of one category when `categoryId` is a valid id) past `offset` rows and
// collects up to `limit`; `total` stays unset.
StreamPage readIndexPage(db::Connection& c, const QString& playlistId, const QString& type,
                         const QJsonValue& categoryId, qint64 offset, qint64 limit);

struct PairSummary {
    QString playlistId;
    QString type;
    std::optional<qint64> count; // the "counts" record
    qint64 indexed = 0;          // rows in the title index
    std::optional<QString> version;
};
// Every provider and type that has a count, index rows or a whole-catalogue record.
QList<PairSummary> summarise(db::Connection& c);

// --- pure helpers shared with the worker ---

// Whether a category id selects one category ("" and null select the whole type).
bool hasCategory(const QJsonValue& categoryId);
// The same value and the same JSON type (numbers by value).
bool sameId(const QJsonValue& a, const QJsonValue& b);
// A page from the whole-catalogue items: a category in provider order, or all items by name.
StreamPage legacyPage(const QJsonArray& streams, const QJsonValue& categoryId, qint64 offset, qint64 limit);

template <typename T> struct AttemptResult { using type = Result<T>; };
template <> struct AttemptResult<void> { using type = Status; };

// Runs `work` on a fresh connection to the database at `path` (opened and upgraded); a failure comes
// back as the error of the result.
template <typename F>
auto attempt(const QString& path, F&& work) ->
    typename AttemptResult<std::invoke_result_t<F, db::Connection&>>::type {
    using T = std::invoke_result_t<F, db::Connection&>;
    if constexpr (std::is_void_v<T>) {
        try {
            const auto c = open(path);
            work(*c);
            checkpointWhenDue(path, *c);
            return okStatus();
        } catch (const db::Error& e) {
            return Status::fail(e.message);
        }
    } else {
        try {
            const auto c = open(path);
            Result<T> result = Result<T>::ok(work(*c));
            checkpointWhenDue(path, *c);
            return result;
        } catch (const db::Error& e) {
            return Result<T>::fail(e.message);
        }
    }
}

// Runs fn(connection, args...) the same way on a worker thread; the awaiting coroutine resumes on its
// own thread with the result. (Takes a function and plain arguments rather than a lambda: g++ 12
// destroys a closure built inside a co_await expression twice.)
template <typename Fn, typename... Args>
auto onDatabase(Fn fn, Args... args)
    -> QCoro::Task<typename AttemptResult<std::invoke_result_t<Fn, db::Connection&, Args&...>>::type> {
    auto job = [path = databasePath(), fn, ... args = std::move(args)] {
        return attempt(path, [&](db::Connection& c) { return fn(c, args...); });
    };
    co_return co_await offThread(std::move(job));
}

} // namespace kelora::catalog::store
