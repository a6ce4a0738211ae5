#pragma once

#include "db.h"
#include "platform/async.h"
#include "platform/result.h"
#include "provider_data.h"

#include <QString>
#include <memory>
#include <type_traits>

// The catalogue database file: its schema and upgrades, the connections to it, and running
// blocking work on a connection of its own.
namespace kelora::catalog::store {

QString databasePath(const QString& name = QLatin1String(databaseName));

// Opens (creating if needed) and brings the schema up to databaseVersion: missing tables and
// indexes are created, existing rows are kept.
std::unique_ptr<db::Connection> open(const QString& path);
// Opens an existing database that must already be at `version`; never changes the schema.
std::unique_ptr<db::Connection> openExisting(const QString& path, int version);
// Once a connection's writes have filled the write-ahead log past a few megabytes, copies the log
// back into the database on the database pool, after the caller has its result.
void checkpointWhenDue(const QString& path, const db::Connection& c);
// A damaged database (the file, or text stored in it) is moved aside with its log, under the same
// name with ".damaged" added, so that the next operation starts a new one; says so once.
// `openedAt` is setAsideCount() when the failing operation began: when the database has been set
// aside since, the damage was the old file's, and the new one stays.
void setAside(const QString& path, const QString& why, int openedAt);
// How often the database at `path` has been set aside in this process.
int setAsideCount(const QString& path);
// After a write failed for want of space: the log is checkpointed and cut, so that the space the
// failed transaction took is free again.
void giveBackLog(const QString& path);
// What every operation does with a failure before it becomes a value.
inline void afterFailure(const QString& path, const db::Error& e, int openedAt) {
    if (e.kind == db::Error::Kind::Damaged)
        setAside(path, e.message, openedAt);
    else if (e.kind == db::Error::Kind::Full)
        giveBackLog(path);
}

template <typename T> struct AttemptResult { using type = Result<T>; };
template <> struct AttemptResult<void> { using type = Status; };

// Runs `work` on a fresh connection to the database at `path` (opened and upgraded); a failure comes
// back as the error of the result.
template <typename F>
auto attempt(const QString& path, F&& work) ->
    typename AttemptResult<std::invoke_result_t<F, db::Connection&>>::type {
    using T = std::invoke_result_t<F, db::Connection&>;
    const int openedAt = setAsideCount(path);
    if constexpr (std::is_void_v<T>) {
        try {
            const auto c = open(path);
            work(*c);
            checkpointWhenDue(path, *c);
            return okStatus();
        } catch (const db::Error& e) {
            afterFailure(path, e, openedAt);
            return Status::fail(e.message);
        }
    } else {
        try {
            const auto c = open(path);
            Result<T> result = Result<T>::ok(work(*c));
            checkpointWhenDue(path, *c);
            return result;
        } catch (const db::Error& e) {
            afterFailure(path, e, openedAt);
            return Result<T>::fail(e.message);
        }
    }
}

// Runs fn(connection, args...) the same way on the database pool; the awaiting coroutine resumes on its
// own thread with the result.
template <typename Fn, typename... Args>
auto onDatabase(Fn fn, Args... args)
    -> QCoro::Task<typename AttemptResult<std::invoke_result_t<Fn, db::Connection&, Args&...>>::type> {
    auto job = [path = databasePath(), fn, ... args = std::move(args)] {
        return attempt(path, [&](db::Connection& c) { return fn(c, args...); });
    };
    co_return co_await runOn(Pool::Database, std::move(job));
}

} // namespace kelora::catalog::store
