/*
 * Writes one section in a job on the database pool and reports whether its version was already
 * stored. The section moves into the job, where writeSection compares versions and writes over a
 * connection of its own. A database error travels back as text in the Outcome, and the coroutine
 * logs it and returns it as a failure.
 */
#include "section_cache.h"

#include "index_builder.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "platform/process_memory.h"
#include "record_queries.h"
#include "schema.h"

using namespace Qt::StringLiterals;

namespace kelora::catalog {

namespace {

// An empty `error` means success; otherwise `unchanged` is ignored.
struct Outcome {
    bool unchanged = false;
    QString error; // the diagnostic line of a failed write
};

Outcome writeSection(const QString& path, const QString& playlistId, ContentType type,
                     const MappedSection& section, const QString& fetchedAt, bool last) {
    Outcome out;
    // The wording follows the step reached: reading the stored version first, writing later.
    QString line = u"Failed to get cached %1 for %2"_s;
    try {
        const std::unique_ptr<db::Connection> c = store::open(path);
        const std::optional<QString> stored = store::getCatalogVersion(*c, playlistId, type);
        // With no stored version the section counts as changed.
        out.unchanged = stored && *stored == section.version;
        line = u"Failed to cache %1 for %2"_s;
        store::putCatalog(*c, playlistId, type, section,
                          out.unchanged ? std::nullopt : std::optional<QString>(fetchedAt));
        if (last)
            store::checkpointWhenDue(path, *c);
    } catch (const db::Error& e) {
        out.error = line.arg(toText(type), playlistId) + u": "_s + e.message;
    }
    return out;
}

} // namespace

QCoro::Task<Result<bool>> cacheSection(QString playlistId, ContentType type,
                                       std::shared_ptr<const MappedSection> section, QString fetchedAt,
                                       bool last) {
    // The job holds the only reference, so the section's buffers are freed on the pool thread.
    auto job = [path = store::databasePath(), playlistId, type, section = std::move(section), fetchedAt,
                last]() mutable {
        Outcome out = writeSection(path, playlistId, type, *section, fetchedAt, last);
        // Dropped before releaseFreeMemory runs, so that the section's buffers are already free by
        // then.
        section.reset();
        releaseFreeMemory();
        return out;
    };
    const Outcome out = co_await runOn(Pool::Database, std::move(job));
    if (!out.error.isEmpty()) {
        diag::error(u"provider-data"_s, out.error);
        co_return Result<bool>::fail(out.error);
    }
    co_return Result<bool>::ok(out.unchanged);
}

} // namespace kelora::catalog
