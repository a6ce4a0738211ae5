#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

// The background worker of the title index. A request is a JSON message; the worker opens the
// database itself (by the name and version in the request, without changing its schema), does the
// one job and answers with exactly one reply:
//   index build: {dbName, dbVersion, playlistId, type} -> {ok: true, count} | {ok: false, error}
//   page: {action: "page", dbName, dbVersion, playlistId, type, categoryId, offset, limit}
//         -> {ok: true, page: {streams, total, hasMore}} | {ok: false, error}
namespace kelora::catalog::worker {

QJsonObject buildRequest(const QString& playlistId, const QString& type);
QJsonObject pageRequest(const QString& playlistId, const QString& type, const QJsonValue& categoryId,
                        qint64 offset, qint64 limit);

// Answers one request on the calling thread.
QJsonObject handle(const QJsonObject& request);

// Runs one request on a worker thread of its own with its own connection. `beforeReply` runs on that
// thread once the reply is ready, before the future reports it.
QFuture<QJsonObject> start(QJsonObject request, std::function<void()> beforeReply = {});

// How many workers have been started in this process.
int startedCount();

} // namespace kelora::catalog::worker
