/*
 * Keeps download records in one local table, turning each call into a job on the database pool. A
 * job works on its own copies of the path and arguments and builds its own table object, so
 * nothing in it refers back to the store, which may be gone before the job ends.
 */
#include "download_store.h"

#include "catalog/json_table.h"
#include "platform/app_paths.h"
#include "platform/async.h"

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
catalog::JsonTable table(const QString& path) {
    return catalog::JsonTable(
        path, u"downloads"_s,
        {u"Failed to open downloads catalog"_s, u"Downloads catalog transaction failed"_s});
}
} // namespace

DownloadStore::DownloadStore(QString path)
    : m_path(path.isEmpty() ? AppPaths::databaseFile(QString::fromLatin1(databaseName)) : std::move(path)) {}

QCoro::Task<Status> DownloadStore::put(DownloadRecord record) {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database,
                             [path, record] { return table(path).put(record.id, record.toJson()); });
}

QCoro::Task<Result<QList<DownloadRecord>>> DownloadStore::all() {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database, [path]() -> Result<QList<DownloadRecord>> {
        const Result<QList<QJsonObject>> rows = table(path).all();
        // A failed read passes its reason on, while a table without rows is a success with an
        // empty list, so callers can tell the two apart.
        if (!rows)
            return Result<QList<DownloadRecord>>::fail(rows.error());
        QList<DownloadRecord> out;
        for (const QJsonObject& row : rows.value())
            out << DownloadRecord::fromJson(row);
        return Result<QList<DownloadRecord>>::ok(std::move(out));
    });
}

QCoro::Task<Status> DownloadStore::remove(QString id) {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database, [path, id] { return table(path).remove(id); });
}

} // namespace kelora
