/*
 * Keeps recordings as JSON rows in a local table: each operation queues a job on the store's pool,
 * which opens the table by path, and the awaiting coroutine gets the job's result.
 */
#include "recording_store.h"

#include "catalog/json_table.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Built inside each job, so no table object is shared between threads.
catalog::JsonTable table(const QString& path) {
    return catalog::JsonTable(path, u"recordings"_s,
                              {u"Recordings store request failed"_s, u"Recordings store request failed"_s});
}
} // namespace

RecordingStore::RecordingStore(QString path)
    : m_path(path.isEmpty() ? AppPaths::databaseFile(QString::fromLatin1(databaseName)) : std::move(path)),
      m_thread(std::make_shared<QThreadPool>()) {
    // One thread makes jobs run in turn: a put queued before a remove of the same id finishes
    // first.
    m_thread->setMaxThreadCount(1);
}

QCoro::Task<Status> RecordingStore::put(Recording record) {
    // The job captures this copy, so it never reads the store's members from the pool's thread.
    const QString path = m_path;
    co_return co_await resultOf(QtConcurrent::run(
        m_thread.get(), [path, record] { return table(path).put(record.id, record.toJson()); }));
}

QCoro::Task<Result<QList<Recording>>> RecordingStore::all() {
    const QString path = m_path;
    co_return co_await resultOf(QtConcurrent::run(m_thread.get(), [path]() -> Result<QList<Recording>> {
        const Result<QList<QJsonObject>> rows = table(path).all();
        // A failed read stays an error, distinct from an empty list.
        if (!rows)
            return Result<QList<Recording>>::fail(rows.error());
        QList<Recording> out;
        for (const QJsonObject& row : rows.value())
            if (auto r = Recording::fromJson(row))
                out << *r;
        return Result<QList<Recording>>::ok(std::move(out));
    }));
}

QCoro::Task<Status> RecordingStore::remove(QString id) {
    const QString path = m_path;
    co_return co_await resultOf(
        QtConcurrent::run(m_thread.get(), [path, id] { return table(path).remove(id); }));
}

} // namespace kelora
