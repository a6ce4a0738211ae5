#include "section_cache.h"

#include "index_builder.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "platform/process_memory.h"
#include "record_queries.h"
#include "schema.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace kelora::catalog {

namespace {

struct Outcome {
    bool unchanged = false;
    QStringList errors; // diagnostic lines
};

Outcome writeSection(const QString& path, const QString& playlistId, ContentType type,
                     const MappedSection& section, const QString& fetchedAt, bool last) {
    Outcome out;
    std::unique_ptr<db::Connection> c;
    QString openError;
    try {
        c = store::open(path);
    } catch (const db::Error& e) {
        openError = e.message;
    }
    const auto step = [&](const QString& line, const auto& work) {
        try {
            if (!c)
                throw db::Error{openError};
            work();
        } catch (const db::Error& e) {
            out.errors.append(line.arg(toText(type), playlistId) + u": "_s + e.message);
        }
    };
    std::optional<QString> stored;
    step(u"Failed to get cached %1 for %2"_s,
         [&] { stored = store::getCatalogVersion(*c, playlistId, type); });
    out.unchanged = stored && *stored == section.version;
    if (!out.unchanged)
        step(u"Failed to cache %1 for %2"_s,
             [&] { store::putCatalogFile(*c, playlistId, type, section.version, fetchedAt, section); });
    step(u"Failed to cache %1 categories for %2"_s,
         [&] { store::putCategories(*c, playlistId, type, section.categories); });
    step(u"Failed to cache %1 stream index for %2"_s,
         [&] { store::writeIndex(*c, playlistId, type, section); });
    if (c && last)
        store::checkpointWhenDue(path, *c);
    return out;
}

} // namespace

QCoro::Task<bool> cacheSection(QString playlistId, ContentType type,
                               std::shared_ptr<const MappedSection> section, QString fetchedAt, bool last) {
    // The job holds the only reference, so the section's buffers are freed on the pool thread.
    auto job = [path = store::databasePath(), playlistId, type, section = std::move(section), fetchedAt,
                last]() mutable {
        Outcome out = writeSection(path, playlistId, type, *section, fetchedAt, last);
        section.reset();
        releaseFreeMemory();
        return out;
    };
    const Outcome out = co_await runOn(Pool::Database, std::move(job));
    for (const QString& line : out.errors)
        diag::error(u"provider-data"_s, line);
    co_return out.unchanged;
}

} // namespace kelora::catalog
