#pragma once

#include "platform/kinds.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The title index of one provider and type: one row per item, ordered by `title_sort` in UTF-16
// code-unit order (ties by item key), read page by page for the big movie and series grids. When
// the index has nothing to give, pages come from the whole-catalogue record through the background
// worker (stream_worker.h), whose jobs run on the database pool with connections of their own.
namespace kelora::catalog {

struct StreamPage {
    QJsonArray streams;          // Stream records
    std::optional<qint64> total; // unknown (null) for an index page of one category
    bool hasMore = false;        // at least one item follows the page

    // {streams, total, hasMore}, total null when unknown.
    QJsonObject toJson() const;
};

struct PageOptions {
    qint64 offset = 0;     // below 0 counts as 0
    qint64 limit = 100;    // below 1 counts as 1
    QJsonValue categoryId; // undefined, null or "" for the whole type
    bool skipIndexBuild = false;
};

// Replaces the pair's index with the given records in one transaction; a later record with the
// same item key replaces an earlier one, while the stored count counts every record given.
QCoro::Task<> writeStreamIndex(QString playlistId, ContentType type, QJsonArray streams);

// The count written with the index, else the meta record's count of the type, else none.
QCoro::Task<std::optional<qint64>> getStreamCount(QString playlistId, ContentType type);

// One page in title order. An empty index falls back to a page of the whole-catalogue record and,
// for the whole type, to building the index from it; only a failed build fails the request.
QCoro::Task<Result<StreamPage>> getStreamPage(QString playlistId, ContentType type, PageOptions options = {});

// Rebuilds the pair's index from its whole-catalogue record in the background; the number of items
// indexed (0 without a record). Concurrent calls for the same pair share one build.
QCoro::Task<Result<qint64>> buildStreamIndex(QString playlistId, ContentType type);

// A page read from the whole-catalogue record in the background: a category's items in provider
// order (`total` is a lower bound while `hasMore`), or all items in locale order of their names.
QCoro::Task<Result<std::optional<StreamPage>>>
readLegacyPage(QString playlistId, ContentType type, QJsonValue categoryId, qint64 offset, qint64 limit);

} // namespace kelora::catalog
