#pragma once

#include "platform/result.h"

#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QString>
#include <optional>

namespace kelora {

// One recorded download as the host keeps it in "catalog.json" and sends it in progress events.
struct DownloadCatalogEntry {
    QString id;
    QString url;
    QString remoteUrl;
    QString fileName;
    std::optional<QString> type, playlistId, itemId, episodeId, title, localPath;
    QString state; // "downloading", "ready", "error" or "canceled"
    quint64 bytesDownloaded = 0;
    std::optional<quint64> bytesTotal;
    std::optional<bool> supportsResume, acceptsRanges;
    std::optional<QString> etag, lastModified, error;
    quint64 updatedAt = 0;

    // The fields in the order of the catalogue file and the host's replies (json::write).
    static const QStringList keyOrder;

    QJsonObject toJson() const;
    // Needs id, url, fileName, state and updatedAt; the reason names the first missing field.
    static Result<DownloadCatalogEntry> fromJson(const QJsonObject& o);
};

// Milliseconds since 1970 (0 if the clock reads earlier).
quint64 nowMs();

// "catalog.json" in the downloads folder: an ordered map id -> entry, pretty JSON. Every load and
// every load-change-save sequence holds lock() so that concurrent commands and finishing
// transfers never lose each other's entries.
class DownloadCatalog {
public:
    using Entries = QMap<QByteArray, DownloadCatalogEntry>; // keyed by the UTF-8 id: byte order

    static QMutex& lock();
    static QString path(const QString& downloadsDir);
    static Result<Entries> load(const QString& downloadsDir);
    // Writes a temporary file beside the catalogue and renames it over the old one, so a crash or
    // a full disk never leaves a torn catalogue.
    static Status save(const QString& downloadsDir, const Entries& entries);
    static QByteArray serialise(const Entries& entries);
};

} // namespace kelora
