#pragma once

#include "download_record.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace kelora {

// The local database "kelora-downloads" (version 1): one table "downloads" keyed by `id`, the
// record kept as JSON beside its key. Each operation opens the database on the database pool, runs
// one transaction and closes it again.
class DownloadStore {
public:
    static constexpr const char* databaseName = "kelora-downloads";
    static constexpr int databaseVersion = 1;

    // The database file; empty uses the data directory's.
    explicit DownloadStore(QString path = {});

    QString path() const { return m_path; }

    // Replaces the record with the same id.
    QCoro::Task<Status> put(DownloadRecord record);
    QCoro::Task<Result<QList<DownloadRecord>>> all();
    QCoro::Task<Status> remove(QString id);

private:
    QString m_path;
};

} // namespace kelora
