#pragma once

#include "platform/result.h"
#include "stream_index.h"

#include <QCoroTask>
#include <QFuture>
#include <QJsonValue>
#include <QString>
#include <functional>

// The background worker of the title index. Each call is one job on the database pool with a
// connection of its own, opened at databaseVersion without any schema change; it does the one job
// and answers once.
namespace kelora::catalog::worker {

struct PageRequest {
    QString playlistId;
    ContentType type;
    QJsonValue categoryId; // undefined, null or "" for the whole type
    qint64 offset = 0;
    qint64 limit = 100;
};

// A page of the pair's whole-catalogue record (see store::legacyPage); without a record, an empty
// page with total 0.
QCoro::Task<Result<StreamPage>> readPage(PageRequest request);

// Rebuilds the pair's index from its whole-catalogue record; the number of items indexed.
// `beforeReply` runs on the worker's thread once the outcome is known, before the future reports it.
QFuture<Result<qint64>> startBuild(QString playlistId, ContentType type,
                                   std::function<void()> beforeReply = {});

// How many worker jobs have been started in this process.
int startedCount();

} // namespace kelora::catalog::worker
