#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelora {

struct DownloadProbeResult;

// The UI's record of one download, keyed by its download key (`id`).
struct DownloadRecord {
    QString id;
    QString type; // "vod" or "series"
    QString playlistId;
    QString itemId; // the movie id, or the series id of an episode
    std::optional<QString> episodeId;
    QString title;
    // The name the host saves under; the same name continues a partial file.
    std::optional<QString> fileName;
    QString remoteUrl;
    std::optional<QString> localPath;
    std::optional<QString> localUri;
    QString state; // "downloading", "ready", "error" or "canceled"
    std::optional<qint64> bytesDownloaded;
    std::optional<qint64> bytesTotal;
    std::optional<bool> acceptsRanges;
    std::optional<bool> supportsResume;
    std::optional<QString> etag, lastModified;
    std::optional<QString> error;
    qint64 updatedAt = 0;
    // Not stored: a "downloading" record that no transfer of this run owns, left by a run that
    // ended mid-transfer. It shows as incomplete and can be resumed from its partial file.
    bool interrupted = false;

    QJsonObject toJson() const;
    static DownloadRecord fromJson(const QJsonObject& o);
    bool operator==(const DownloadRecord&) const = default;
};

namespace downloads {

// Whether a URL names a direct media file (not an HLS playlist) and may be offered for download.
bool isDownloadableFileUrl(const QString& url);
// A probe that found a direct file of known size that is not an HLS playlist.
bool isProbeDownloadable(const DownloadProbeResult& probe);
// The non-empty parts joined with ":" ("vod:{provider}:{movie}").
QString downloadKey(const QStringList& parts);

bool isOfflinePlayable(const DownloadRecord* record);
// The local address of a finished download, else the remote URL.
QString playableSource(const QString& remoteUrl, const DownloadRecord* record);
bool isActiveOrReady(const DownloadRecord& record);
// "1.5 GB", "700 MB", "12 KB", "0 B".
QString formatBytes(qint64 bytes);
// Why a download did not start on a disk without room for it.
QString diskFullNotice(qint64 needed, qint64 free);
// A transfer of this run is receiving it (a "downloading" record that is not interrupted).
bool isRunning(const DownloadRecord& record);
QList<DownloadRecord> downloadsFor(const QList<DownloadRecord>& records, const QString& type,
                                   const QString& playlistId = {});
QSet<QString> downloadedItemIds(const QList<DownloadRecord>& records, const QString& type,
                                const QString& playlistId = {});

// The percentage as a whole number when the total is non-zero and the bytes are known (at most 100).
std::optional<int> downloadPercent(const DownloadRecord& record);
QString downloadStatusText(const DownloadRecord& record);
QString downloadItemLabel(const DownloadRecord& record);
// None for no record or a finished one.
std::optional<QString> tileDownloadBadge(const DownloadRecord* record);

// The record a host entry (start answer, list item or progress event) describes; none unless it
// names a type, a provider and an item.
std::optional<DownloadRecord> recordFromHostEntry(const QJsonObject& entry, qint64 now);
// The record updated with a host entry's state, location, sizes and validators.
DownloadRecord mergeDownloadResult(const DownloadRecord& record, const QJsonObject& entry, qint64 now);

} // namespace downloads
} // namespace kelora
