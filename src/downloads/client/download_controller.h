#pragma once

#include "download_client.h"
#include "download_record.h"
#include "host/host_bridge.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace kelora {

// The downloads a screen shows and acts on: the download list, whether each item's address can
// be downloaded (probed once), and starting, stopping, resuming and removing a download with its
// record kept in step with the host's transfer. Screens hold one and read its state; every action
// goes through it.
class DownloadController : public QObject {
    Q_OBJECT
public:
    enum class Probe { Unknown, Checking, Supported, Unsupported };

    // What a new (or resumed) download is.
    struct Request {
        QString id, url, type, playlistId, itemId, title, fileName;
        std::optional<QString> episodeId;
        QString failure; // the log text when it fails ("movie download failed", ...)
    };

    explicit DownloadController(QObject* parent = nullptr);
    ~DownloadController() override;

    // The host whose transfers these are; progress events are followed once subscribe() ran.
    void setHost(HostBridge* host);
    bool hasHost() const { return m_host != nullptr; }
    // Follows the host's progress events; false when there is no host to follow.
    bool subscribe();
    const std::shared_ptr<DownloadClient>& client() const { return m_client; }

    const QList<DownloadRecord>& records() const { return m_records; }
    const DownloadRecord* find(const QString& id) const;
    Probe probe(const QString& id) const { return m_probe.value(id, Probe::Unknown); }
    // "checking", "supported", "unsupported", or "" before any probe.
    QString probeText(const QString& id) const;
    bool busy() const { return m_pending > 0; }

    // Reads the list again.
    void reload();
    // Asks once whether `url` can be downloaded under `id` (not for a finished download).
    void probeOnce(const QString& id, const QString& url);
    // Starts `request`, continuing `existing` when it is a download left by an earlier run.
    // Nothing happens for an id whose transfer runs or whose address was not found downloadable.
    void start(const Request& request, const DownloadRecord* existing);
    void stop(const DownloadRecord& record);
    // Starts a paused or interrupted download again from its record, into the same file.
    void resume(const DownloadRecord& record);
    void remove(const QString& id);

    // Why the last start did not begin (the disk is too full), or empty.
    QString notice() const { return m_notice; }
    void clearNotice();
    // Space kept free on the disk: a download that would leave less does not start.
    static constexpr qint64 reserveBytes = 64LL * 1024 * 1024;

signals:
    void recordsChanged();
    void probeChanged();
    void noticeChanged();
    void settled();

private:
    void track(QCoro::Task<void> task);
    static QCoro::Task<void> listTask(QPointer<DownloadController> self,
                                      std::shared_ptr<DownloadClient> client);
    static QCoro::Task<void> progressTask(QPointer<DownloadController> self,
                                          std::shared_ptr<DownloadClient> client, QJsonObject entry);
    static QCoro::Task<void> probeTask(QPointer<DownloadController> self,
                                       std::shared_ptr<DownloadClient> client, QString id, QString url);
    static QCoro::Task<void> startTask(QPointer<DownloadController> self,
                                       std::shared_ptr<DownloadClient> client, DownloadRecord record,
                                       QJsonObject request, QString failure);
    static QCoro::Task<void> stopTask(QPointer<DownloadController> self,
                                      std::shared_ptr<DownloadClient> client, DownloadRecord record);
    static QCoro::Task<void> removeTask(QPointer<DownloadController> self,
                                        std::shared_ptr<DownloadClient> client, QString id);
    void setProbe(const QString& id, Probe probe);
    void setNotice(const QString& notice);

    QPointer<HostBridge> m_host;
    // Shared with the coroutines, so that a screen closed mid-download cannot free the client
    // under a write still in flight.
    std::shared_ptr<DownloadClient> m_client;
    QMetaObject::Connection m_progress;
    QList<DownloadRecord> m_records;
    QHash<QString, Probe> m_probe;
    QString m_notice;
    int m_pending = 0;
};

} // namespace kelora
