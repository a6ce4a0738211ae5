#pragma once

#include "platform/result.h"
#include "recording.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace kelora {

// The local database "kelora-recordings": one table "recordings" keyed by `id`, the record kept as
// JSON beside its key. Each operation runs on the database pool in one transaction.
class RecordingStore {
public:
    static constexpr const char* databaseName = "kelora-recordings";
    static constexpr int databaseVersion = 1;

    // The database file; empty uses the data directory's.
    explicit RecordingStore(QString path = {});
    QString path() const { return m_path; }

    QCoro::Task<Status> put(Recording recording);
    // Unreadable rows are skipped.
    QCoro::Task<Result<QList<Recording>>> all();
    QCoro::Task<Status> remove(QString id);

private:
    QString m_path;
};

} // namespace kelora
