#pragma once

#include "download_catalog.h"
#include "platform/result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace kelora {

class HostBridge;

// The `request` argument of start_download.
struct StartDownloadRequest {
    QString id, url, fileName, title, type, playlistId, itemId;
    std::optional<QString> episodeId;
    std::optional<quint64> contentLength;
    std::optional<bool> acceptsRanges; // accepted and ignored: the probe decides
    std::optional<QString> etag, lastModified;

    // The reason text of a decode failure ("missing field `url`", a type mismatch).
    static Result<StartDownloadRequest> fromJson(const QJsonObject& o);
};

// Resumable media downloads into the downloads folder with progress events, and the host's
// catalogue of finished and canceled downloads. Process-wide: the canceled-id set, the set of
// running transfers and the catalogue lock are shared by every bridge.
class DownloadManager {
public:
    using Emitter = std::function<void(const QJsonObject& entry)>;

    // Blocking for the whole transfer; returns the final "ready" or "canceled" entry.
    static Result<DownloadCatalogEntry> start(const StartDownloadRequest& request, const Emitter& report);
    static Result<QJsonValue> list();
    static Result<QJsonValue> get(const QString& id);
    static Result<QJsonValue> cancel(const QString& id, const Emitter& report);
    static Result<QJsonValue> remove(const QString& id);

    static Result<QString> downloadsDir();

    // Registers probe_download_url and the five download commands on a bridge, with progress events sent
    // through it.
    static void registerCommands(HostBridge& bridge);
};

} // namespace kelora
