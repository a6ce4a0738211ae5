#include "stream_worker.h"

#include "index_builder.h"
#include "record_queries.h"
#include "schema.h"

#include "platform/async.h"

#include <atomic>

namespace kelora::catalog::worker {

namespace {
std::atomic<int> started{0};

QJsonObject failure(const QString& error) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}
} // namespace

QJsonObject buildRequest(const QString& playlistId, const QString& type) {
    return QJsonObject{
        {QStringLiteral("dbName"), QLatin1String(databaseName)},
        {QStringLiteral("dbVersion"), databaseVersion},
        {QStringLiteral("playlistId"), playlistId},
        {QStringLiteral("type"), type},
    };
}

QJsonObject pageRequest(const QString& playlistId, const QString& type, const QJsonValue& categoryId,
                        qint64 offset, qint64 limit) {
    QJsonObject request = buildRequest(playlistId, type);
    request.insert(QStringLiteral("action"), QStringLiteral("page"));
    request.insert(QStringLiteral("categoryId"), categoryId.isUndefined() ? QJsonValue() : categoryId);
    request.insert(QStringLiteral("offset"), offset);
    request.insert(QStringLiteral("limit"), limit);
    return request;
}

QJsonObject handle(const QJsonObject& request) {
    const QString playlistId = request.value(QLatin1String("playlistId")).toString();
    const QString type = request.value(QLatin1String("type")).toString();
    const QString path = store::databasePath(request.value(QLatin1String("dbName")).toString());
    const int version = request.value(QLatin1String("dbVersion")).toInt();
    try {
        const auto c = store::openExisting(path, version);
        if (request.value(QLatin1String("action")).toString() != QLatin1String("page")) {
            const qint64 count = store::rebuildIndex(*c, playlistId, type);
            store::checkpointWhenDue(path, *c);
            return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("count"), count}};
        }
        const std::optional<QJsonArray> streams = store::getFileStreams(*c, playlistId, type, QJsonValue());
        StreamPage page{{}, 0, false};
        if (streams)
            page = store::legacyPage(*streams, request.value(QLatin1String("categoryId")),
                                     request.value(QLatin1String("offset")).toInteger(),
                                     request.value(QLatin1String("limit")).toInteger());
        return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("page"), page.toJson()}};
    } catch (const db::Error& e) {
        return failure(e.message);
    }
}

QFuture<QJsonObject> start(QJsonObject request, std::function<void()> beforeReply) {
    ++started;
    return startOn(Pool::Database, [request = std::move(request), beforeReply = std::move(beforeReply)] {
        QJsonObject reply = handle(request);
        if (beforeReply)
            beforeReply();
        return reply;
    });
}

int startedCount() {
    return started;
}

} // namespace kelora::catalog::worker
