#pragma once

#include "download_catalog.h"
#include "download_probe.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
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
// running transfers and the catalogue lock are shared by every caller.
//
// The app calls the coroutines; the bridge commands (registerCommands, behind `kelora-cli invoke`)
// are adapters over the same calls, with JSON in and out.
class DownloadManager {
public:
    // Hears every entry a transfer or a cancel reports; called on the thread that does the work.
    using Emitter = std::function<void(const QJsonObject& entry)>;

    // On the io pool (two requests of at most 8 s each).
    static QCoro::Task<Result<DownloadProbeResult>> probe(QString url);
    // On the transfer pool; answers when the transfer has ended, with the final "ready" or
    // "canceled" entry.
    static QCoro::Task<Result<DownloadCatalogEntry>> start(StartDownloadRequest request, Emitter report);
    // The catalogue calls answer before the next event of the calling thread, as the commands do.
    static QCoro::Task<Result<QList<DownloadCatalogEntry>>> list();
    static QCoro::Task<Result<std::optional<DownloadCatalogEntry>>> get(QString id);
    static QCoro::Task<Status> cancel(QString id, Emitter report);
    static QCoro::Task<Status> remove(QString id);

    static Result<QString> downloadsDir();

    // Registers probe_download_url and the five download commands on a bridge, with progress events sent
    // through it.
    static void registerCommands(HostBridge& bridge);

private:
    // The work itself, blocking.
    static Result<DownloadCatalogEntry> runTransfer(const StartDownloadRequest& request,
                                                    const Emitter& report);
    static Result<QList<DownloadCatalogEntry>> readCatalogue();
    static Result<std::optional<DownloadCatalogEntry>> findEntry(const QString& id);
    static Status markEntryCanceled(const QString& id, const Emitter& report);
    static Status removeEntry(const QString& id);
};

} // namespace kelora
