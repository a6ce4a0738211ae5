#pragma once

#include "download_record.h"
#include "download_store.h"
#include "downloads/download_probe.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace kelora {

class HostBridge;

// The UI side of downloads: the download manager's calls and the bridge's progress event behind
// small wrappers, and the UI's own catalogue of download records merged with the host's. Without a
// bridge (outside the host) the wrappers degrade quietly: no probe, no start, empty lists.
class DownloadClient {
public:
    // Holds an id as owned by a start this run has in flight, from before its "downloading" record
    // is stored until its final state is. Transfers end with the process, so a "downloading"
    // record that nothing owns was left by an earlier run (or by a start that gave up).
    class TransferClaim {
    public:
        explicit TransferClaim(QString id);
        ~TransferClaim();
        TransferClaim(TransferClaim&& other) noexcept;
        TransferClaim(const TransferClaim&) = delete;
        TransferClaim& operator=(const TransferClaim&) = delete;
        TransferClaim& operator=(TransferClaim&&) = delete;

    private:
        QString m_id;
    };
    static bool ownsTransfer(const QString& id);

    explicit DownloadClient(HostBridge* bridge, QString storePath = {});

    HostBridge* hostBridge() const { return m_bridge; }
    DownloadStore& store() { return m_store; }

    // The local-file address of a path below the downloads folder; none when empty or refused.
    static std::optional<QString> toLocalUri(const QString& path);
    // The entry with `localUri` filled from its `localPath` when it has none.
    static QJsonObject withLocalUri(QJsonObject entry);
    static DownloadProbeResult probeFromJson(const QJsonObject& o);

    QCoro::Task<Result<DownloadProbeResult>> probeForDownload(QString url);
    // Answers when the transfer has ended; none outside the host.
    QCoro::Task<Result<std::optional<QJsonObject>>> startHostDownload(QJsonObject request);
    QCoro::Task<Result<QList<QJsonObject>>> listHostDownloads();
    QCoro::Task<Result<bool>> cancelHostDownload(QString id);
    QCoro::Task<Result<bool>> deleteHostDownload(QString id);
    // Every "download://progress" payload (with `localUri`) until `context` goes away.
    QMetaObject::Connection subscribeDownloadProgress(const QObject* context,
                                                      std::function<void(const QJsonObject&)> handler);

    // Stamps `updatedAt` with now unless it is set.
    QCoro::Task<Result<DownloadRecord>> putDownloadRecord(DownloadRecord record);
    QCoro::Task<Result<std::optional<DownloadRecord>>> putHostEntry(QJsonObject entry);
    // Local records and the host's, newest first; the host's wins a tie. A "downloading" record
    // that no start of this run owns comes back `interrupted`.
    QCoro::Task<Result<QList<DownloadRecord>>> listDownloads();
    QCoro::Task<Status> deleteDownloadRecord(QString id);

    // For tests: the clock that stamps records.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    qint64 now() const;

private:
    QPointer<HostBridge> m_bridge;
    DownloadStore m_store;
    std::function<qint64()> m_now;
};

} // namespace kelora
