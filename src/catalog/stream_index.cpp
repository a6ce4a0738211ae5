/*
 * Serves pages and counts of a provider's streams to coroutines, keeping the blocking database
 * work on worker threads through onDatabase. A page request tries the title index first, then the
 * whole-catalogue record, then an index build, and finally slices the full stream list. Concurrent
 * builds of one playlist and type share a single future, held in a map guarded by pendingMutex.
 * Read failures are mostly logged and passed over in favour of the next source, while a failed
 * build ends the request with its error.
 */
#include "stream_index.h"

#include "columns.h"
#include "index_builder.h"
#include "platform/diagnostics.h"
#include "provider_data.h"
#include "record_queries.h"
#include "schema.h"
#include "stream_worker.h"

#include <QHash>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace kelora::catalog {

using store::onDatabase;

namespace {
const QString area = u"provider-data"_s;

// Builds in progress, keyed "playlistId:type"; later callers share the running build.
QMutex pendingMutex;
// Hold pendingMutex for as long as the returned reference, or an iterator into the map, is in use.
QHash<QString, QFuture<Result<qint64>>>& pendingBuilds() {
    static QHash<QString, QFuture<Result<qint64>>> map;
    return map;
}

// There is no default case, so compilers that check enum switches can warn when a new ContentType
// lacks a field.
const char* countField(ContentType type) {
    switch (type) {
    case ContentType::Live:
        return "live_count";
    case ContentType::Vod:
        return "vod_count";
    case ContentType::Series:
        return "series_count";
    }
    return nullptr;
}
} // namespace

// An unset total becomes JSON null, which keeps "not counted" distinct from 0.
QJsonObject StreamPage::toJson() const {
    return QJsonObject{
        {u"streams"_s, streams},
        {u"total"_s, total ? QJsonValue(*total) : QJsonValue()},
        {u"hasMore"_s, hasMore},
    };
}

// Parameters are taken by value because the coroutine frame must own them across the suspension. A
// failed write is only logged, so the caller can't tell it from a success.
QCoro::Task<> writeStreamIndex(QString playlistId, ContentType type, QJsonArray streams) {
    // The cast selects the overload taking a ContentType; onDatabase deduces its function type and
    // couldn't choose between overloads.
    const auto write =
        static_cast<qint64 (*)(db::Connection&, const QString&, ContentType, const QJsonArray&)>(
            &store::writeIndex);
    const Result<qint64> r = co_await onDatabase(write, playlistId, type, streams);
    if (!r)
        diag::error(area,
                    u"Failed to cache %1 stream index for %2: %3"_s.arg(toText(type), playlistId, r.error()));
}

// The stored count wins, even when it is 0. If it is absent or unreadable, the number in the
// playlist's meta record is used, and without that the result is nullopt.
QCoro::Task<std::optional<qint64>> getStreamCount(QString playlistId, ContentType type) {
    const auto count = co_await onDatabase(&store::getCount, playlistId, type);
    if (!count)
        diag::error(area,
                    u"Failed to get %1 count for %2: %3"_s.arg(toText(type), playlistId, count.error()));
    else if (count.value())
        co_return count.value();

    const char* field = countField(type);
    const auto meta = co_await onDatabase(&store::getMeta, playlistId);
    if (!meta) {
        diag::error(area, u"Failed to get cached meta for %1: %2"_s.arg(playlistId, meta.error()));
        co_return std::nullopt;
    }
    const QJsonValue v = meta.value() ? meta.value()->value(QLatin1String(field)) : QJsonValue();
    if (!v.isDouble())
        co_return std::nullopt;
    // toInteger returns its argument when the number isn't integral, so 12.5 gives 12.
    co_return v.toInteger(qint64(v.toDouble()));
}

QCoro::Task<Result<StreamPage>> getStreamPage(QString playlistId, ContentType type, PageOptions options) {
    // Out-of-range options are clamped, not rejected: offset -5 becomes 0 and limit 0 becomes 1.
    const qint64 offset = std::max<qint64>(0, options.offset);
    const qint64 limit = std::max<qint64>(1, options.limit);
    const QJsonValue categoryId = options.categoryId;
    const bool byCategory = store::hasCategory(categoryId);

    const Result<StreamPage> indexed =
        co_await onDatabase(&store::readIndexPage, playlistId, type, categoryId, offset, limit);
    if (!indexed)
        diag::error(area, u"Failed to read %1 stream page for %2: %3"_s.arg(toText(type), playlistId,
                                                                            indexed.error()));
    // An empty page without hasMore doesn't show whether the index is missing or the offset is
    // past its end, so both cases go on to the next source.
    if (indexed && (!indexed.value().streams.isEmpty() || indexed.value().hasMore)) {
        StreamPage page = indexed.value();
        if (!byCategory)
            page.total = co_await getStreamCount(playlistId, type);
        co_return Result<StreamPage>::ok(std::move(page));
    }

    // Nothing in the index here: the whole-catalogue record answers (a failed worker is absorbed).
    const auto legacy = co_await readLegacyPage(playlistId, type, categoryId, offset, limit);
    if (legacy && legacy.value())
        co_return Result<StreamPage>::ok(*legacy.value());

    // Only a whole-type request starts a build; an empty category doesn't.
    if (!options.skipIndexBuild && !byCategory) {
        const Result<qint64> built = co_await buildStreamIndex(playlistId, type);
        if (!built)
            co_return Result<StreamPage>::fail(built.error());
        if (built.value() > 0) {
            // Setting this flag limits the recursion to one retry, even if the rebuilt index has
            // no rows at this offset.
            options.skipIndexBuild = true;
            co_return co_await getStreamPage(playlistId, type, options);
        }
    }
    if (byCategory)
        co_return Result<StreamPage>::ok(StreamPage{{}, 0, false});

    const QJsonArray all = co_await getStreams(playlistId, type);
    StreamPage page;
    const qint64 total = all.size();
    // Comparing i - offset with limit avoids the overflow that offset + limit could cause with a
    // huge limit.
    for (qint64 i = offset; i < total && i - offset < limit; ++i)
        page.streams.append(all.at(i));
    page.total = total;
    // With 250 items and limit 100, offset 100 has more (100 < 150) but offset 150 doesn't.
    page.hasMore = offset < total - limit;
    co_return Result<StreamPage>::ok(std::move(page));
}

QCoro::Task<Result<qint64>> buildStreamIndex(QString playlistId, ContentType type) {
    const QString key = playlistId + QLatin1Char(':') + toText(type);
    QFuture<Result<qint64>> pending;
    {
        // The lock covers lookup, start and insert, so two callers can't both start a build, and a
        // completion callback on another thread can't remove the key before it is inserted. The
        // callback takes the same non-recursive mutex, so it must not run inside startBuild on
        // this thread. The scope ends before the co_await, leaving the mutex free while the build
        // runs.
        QMutexLocker lock(&pendingMutex);
        const auto it = pendingBuilds().constFind(key);
        if (it != pendingBuilds().constEnd()) {
            pending = it.value();
        } else {
            // The pair leaves the map as soon as its build has an outcome, whatever it is.
            pending = worker::startBuild(playlistId, type, [key] {
                QMutexLocker lock(&pendingMutex);
                pendingBuilds().remove(key);
            });
            pendingBuilds().insert(key, pending);
        }
    }
    const Result<qint64> built = co_await pending;
    if (!built && built.error().isEmpty())
        co_return Result<qint64>::fail(u"Failed to build stream index"_s);
    co_return built;
}

// Success with nullopt means the worker had no page to give, which is separate from a failure.
QCoro::Task<Result<std::optional<StreamPage>>>
readLegacyPage(QString playlistId, ContentType type, QJsonValue categoryId, qint64 offset, qint64 limit) {
    using R = Result<std::optional<StreamPage>>;
    const Result<StreamPage> page = co_await worker::readPage({playlistId, type, categoryId, offset, limit});
    if (page)
        co_return R::ok(page.value());
    co_return R::fail(page.error().isEmpty() ? u"Failed to read legacy stream page"_s : page.error());
}

} // namespace kelora::catalog
