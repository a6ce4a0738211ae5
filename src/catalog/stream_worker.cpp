/*
 * Carries out the title index's slow jobs, reading a page from the whole-catalogue record and
 * rebuilding the index from it. Both go through withOwnConnection, which opens the connection,
 * runs the job's function and turns a db::Error into a failed result, so callers on other threads
 * get a value and not that exception.
 */
#include "stream_worker.h"

#include "index_builder.h"
#include "platform/async.h"
#include "record_queries.h"
#include "schema.h"

#include <atomic>

namespace kelora::catalog::worker {

namespace {
std::atomic<int> started{0};

// Runs `work` on a connection of its own to the existing database; a failure comes back as the
// error of the result.
template <typename T, typename F> Result<T> withOwnConnection(F work) {
    const QString path = store::databasePath();
    try {
        const auto c = store::openExisting(path, databaseVersion);
        Result<T> result = Result<T>::ok(work(*c));
        store::checkpointWhenDue(path, *c);
        return result;
    } catch (const db::Error& e) {
        return Result<T>::fail(e.message);
    }
}
} // namespace

QCoro::Task<Result<StreamPage>> readPage(PageRequest request) {
    // Counted before the job is queued, so jobs still waiting and jobs that later fail are
    // included.
    ++started;
    co_return co_await runOn(Pool::Database, [request] {
        return withOwnConnection<StreamPage>([&request](db::Connection& c) {
            const std::optional<QJsonArray> streams =
                store::getFileStreams(c, request.playlistId, request.type, QJsonValue());
            if (!streams)
                return StreamPage{{}, 0, false};
            return store::legacyPage(*streams, request.categoryId, request.offset, request.limit);
        });
    });
}

QFuture<Result<qint64>> startBuild(QString playlistId, ContentType type, std::function<void()> beforeReply) {
    ++started;
    return startOn(Pool::Database, [playlistId, type, beforeReply = std::move(beforeReply)] {
        Result<qint64> outcome = withOwnConnection<qint64>(
            [&](db::Connection& c) { return store::rebuildIndex(c, playlistId, type); });
        // Runs after a failed rebuild as well as a good one, and after withOwnConnection has let
        // go of the connection.
        if (beforeReply)
            beforeReply();
        return outcome;
    });
}

int startedCount() {
    return started;
}

} // namespace kelora::catalog::worker
