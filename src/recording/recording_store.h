#pragma once

#include "platform/result.h"
#include "recording.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <memory>

namespace kelora {

// The local database "kelora-recordings": one table "recordings" keyed by `id`, the record kept as
// JSON beside its key. Each operation is one transaction on the store's own thread, in the order
// asked: a recording's later state is never overwritten by an earlier one still on its way, and
// the store, when it goes, waits for the writes it was given.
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
    std::shared_ptr<QThreadPool> m_thread;
};

} // namespace kelora
