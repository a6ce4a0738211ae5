/*
 * Runs a screen's download actions as coroutines and keeps a list of records and probe results for
 * it to show. An action hands a static task a guarded pointer to the controller and a shared hold
 * on the client, so the task can outlive the screen; after a wait it checks that pointer before
 * touching any member. Tasks that change a stored record end by reading the list again, and host
 * progress events take the same path. `m_pending` counts the tracked tasks, and `settled` fires
 * when it falls to zero. A new download needs `setHost`, then a probe that ended as supported,
 * then `start`.
 */
#include "download_controller.h"

#include "downloads/download_names.h"
#include "host/host_bridge.h"
#include "platform/app_paths.h"
#include "platform/diagnostics.h"

#include <QStorageInfo>

using namespace Qt::StringLiterals;

namespace kelora {

DownloadController::DownloadController(QObject* parent)
    : QObject(parent), m_client(std::make_shared<DownloadClient>(nullptr)) {}

// Tasks still waiting are not stopped here: they own a share of the client and find `self` null
// when they wake.
DownloadController::~DownloadController() {
    disconnect(m_progress);
}

void DownloadController::setHost(HostBridge* host) {
    if (m_host == host)
        return;
    // Read before the disconnect, because a disconnected handle converts to false and the new host
    // would then not be followed.
    const bool followed = static_cast<bool>(m_progress);
    disconnect(m_progress);
    m_progress = {};
    m_host = host;
    // Running tasks keep the client they started with; `startTask` compares it with this one to
    // notice a change of host.
    m_client = std::make_shared<DownloadClient>(host);
    if (followed)
        subscribe();
}

// A second call keeps the first connection, since two would store each event twice.
bool DownloadController::subscribe() {
    if (!m_progress)
        m_progress = m_client->subscribeDownloadProgress(
            this, [this](const QJsonObject& entry) { track(progressTask(this, m_client, entry)); });
    return static_cast<bool>(m_progress);
}

// The pointer leads into `m_records`, so it holds only until the next `listTask` replaces the
// list. Copy the record before waiting on anything.
const DownloadRecord* DownloadController::find(const QString& id) const {
    for (const DownloadRecord& r : m_records)
        if (r.id == id)
            return &r;
    return nullptr;
}

QString DownloadController::probeText(const QString& id) const {
    switch (probe(id)) {
    case Probe::Checking:
        return u"checking"_s;
    case Probe::Supported:
        return u"supported"_s;
    case Probe::Unsupported:
        return u"unsupported"_s;
    case Probe::Unknown:
        break;
    }
    return {};
}

// Counts whole actions: a `listTask` awaited inside another task adds nothing. With a reload and a
// removal overlapping, the count goes 1, 2, 1, 0 and `settled` fires once.
void DownloadController::track(QCoro::Task<void> task) {
    ++m_pending;
    QCoro::connect(std::move(task), this, [this] {
        if (--m_pending == 0)
            emit settled();
    });
}

void DownloadController::setProbe(const QString& id, Probe probe) {
    m_probe.insert(id, probe);
    emit probeChanged();
}

void DownloadController::reload() {
    track(listTask(this, m_client));
}

QCoro::Task<void> DownloadController::listTask(QPointer<DownloadController> self,
                                               std::shared_ptr<DownloadClient> client) {
    const auto list = co_await client->listDownloads();
    if (!self)
        co_return;
    // A failed read leaves the previous records on show.
    if (!list) {
        diag::warn(u"downloads"_s, u"failed to list downloads: "_s + list.error());
        co_return;
    }
    self->m_records = list.value();
    emit self->recordsChanged();
}

// The event is stored even if the screen has gone; only the refresh needs it. A failed write is
// logged and the list is still read.
QCoro::Task<void> DownloadController::progressTask(QPointer<DownloadController> self,
                                                   std::shared_ptr<DownloadClient> client,
                                                   QJsonObject entry) {
    const auto stored = co_await client->putHostEntry(entry);
    if (!stored)
        diag::warn(u"downloads"_s, u"failed to store download progress: "_s + stored.error());
    if (self)
        co_await listTask(self, client);
}

void DownloadController::probeOnce(const QString& id, const QString& url) {
    // These refusals leave the id at `Unknown`, so a later call with a host and a direct file
    // address can still probe it.
    if (!m_host || id.isEmpty() || url.isEmpty() || !downloads::isDownloadableFileUrl(url))
        return;
    const DownloadRecord* r = find(id);
    // Any earlier result blocks a new probe, `Checking` and `Unsupported` included. Setting
    // `Checking` before the task starts makes a repeated call stop here.
    if ((r && r->state == "ready"_L1) || m_probe.contains(id))
        return;
    setProbe(id, Probe::Checking);
    track(probeTask(this, m_client, id, url));
}

QCoro::Task<void> DownloadController::probeTask(QPointer<DownloadController> self,
                                                std::shared_ptr<DownloadClient> client, QString id,
                                                QString url) {
    // A failed request and an answer that rules the file out both end as `Unsupported`.
    const auto probe = co_await client->probeForDownload(url);
    if (self)
        self->setProbe(id, probe && downloads::isProbeDownloadable(probe.value()) ? Probe::Supported
                                                                                  : Probe::Unsupported);
}

// `existing` may point into `m_records`; it is copied before the task starts, as a list refresh
// would leave it dangling. It also skips the check for a supported probe, because `startTask`
// probes again in either case.
void DownloadController::start(const Request& request, const DownloadRecord* existing) {
    // A second press before the list shows the first start must not start the id twice.
    if ((!existing && probe(request.id) != Probe::Supported) || DownloadClient::ownsTransfer(request.id))
        return;
    // A download left by an earlier run starts again under the same id and file name, so the host
    // continues its partial file; until its first event the last known progress shows.
    DownloadRecord record = existing ? *existing : DownloadRecord();
    record.id = request.id;
    record.type = request.type;
    record.playlistId = request.playlistId;
    record.itemId = request.itemId;
    record.remoteUrl = request.url;
    record.state = u"downloading"_s;
    record.interrupted = false;
    // `mergeDownloadResult` leaves `error` alone, so an old message would otherwise stay on a
    // download that later succeeds.
    record.error.reset();
    record.episodeId = request.episodeId;
    record.title = request.title;
    if (!existing)
        record.bytesDownloaded = 0;
    QJsonObject command{{"id", request.id},         {"url", request.url},
                        {"type", request.type},     {"playlistId", request.playlistId},
                        {"itemId", request.itemId}, {"fileName", request.fileName},
                        {"title", request.title}};
    if (request.episodeId)
        command.insert("episodeId", *request.episodeId);
    track(startTask(this, m_client, record, command, request.failure));
}

QCoro::Task<void> DownloadController::startTask(QPointer<DownloadController> self,
                                                std::shared_ptr<DownloadClient> client, DownloadRecord record,
                                                QJsonObject request, QString failure) {
    const QString id = record.id;
    const QString url = record.remoteUrl;
    // Taken before the first wait, so `start` already refuses the id when it returns. It lives in
    // the coroutine's frame and is released on every way out, after the final state is stored.
    const DownloadClient::TransferClaim claim(id);
    const auto probe = co_await client->probeForDownload(url);
    // If the host changed during the probe, this client belongs to the old one; nothing has been
    // stored yet, so the start is simply dropped.
    if (!self || client != self->m_client)
        co_return;
    if (!probe || !downloads::isProbeDownloadable(probe.value())) {
        self->setProbe(id, Probe::Unsupported);
        co_return;
    }
    const DownloadProbeResult& p = probe.value();
    // A disk too full for the rest of the file: the download does not start, and says why.
    if (p.contentLength) {
        // Only the missing part counts. For 1,000,000,000 bytes with 400,000,000 already here,
        // `need` is 600,000,000, and with the reserve of 67,108,864 the disk must have at least
        // 667,108,864 free.
        const qint64 need = static_cast<qint64>(*p.contentLength) - record.bytesDownloaded.value_or(0);
        const QStorageInfo disk(AppPaths::downloadsDir());
        // An unreadable volume gives -1, which skips the check instead of blocking the download.
        const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
        if (free >= 0 && need + reserveBytes > free) {
            self->setNotice(downloads::diskFullNotice(need, free));
            co_return;
        }
    }
    // Clears the refusal of an earlier start now that this one goes ahead.
    self->setNotice({});
    if (p.contentLength) {
        record.bytesTotal = static_cast<qint64>(*p.contentLength);
        request.insert("contentLength", static_cast<qint64>(*p.contentLength));
    }
    record.acceptsRanges = p.acceptsRanges;
    record.supportsResume = p.acceptsRanges;
    request.insert("acceptsRanges", p.acceptsRanges);
    if (p.etag) {
        record.etag = p.etag;
        request.insert("etag", *p.etag);
    }
    if (p.lastModified) {
        record.lastModified = p.lastModified;
        request.insert("lastModified", *p.lastModified);
    }
    // Set by hand because `putDownloadRecord` stamps only an unset time, and a resumed record
    // still carries its old one.
    record.updatedAt = client->now();
    const auto stored = co_await client->putDownloadRecord(record);
    // A screen closed at this point means no transfer begins. The stored record stays
    // "downloading" without a claim, so `listDownloads` returns it as interrupted.
    if (!self)
        co_return;
    if (stored)
        record = stored.value();
    co_await listTask(self, client);
    if (!self)
        co_return;
    // The outcome is stored even when the screen has closed meanwhile, so the record does not
    // stay "downloading".
    const auto answer = co_await client->startHostDownload(request);
    DownloadRecord final = record;
    // Three outcomes: the call failed, it succeeded without an entry, or it brought an entry to
    // merge. The first two end as "error" with a text to show.
    if (!answer) {
        diag::warn(u"downloads"_s, failure + u": "_s + answer.error());
        final.state = u"error"_s;
        final.error = answer.error().isEmpty() ? u"Download failed"_s : answer.error();
        final.updatedAt = client->now();
    } else if (!answer.value()) {
        final.state = u"error"_s;
        final.error = u"Download command returned no data"_s;
        final.updatedAt = client->now();
    } else {
        final = downloads::mergeDownloadResult(record, *answer.value(), client->now());
    }
    co_await client->putDownloadRecord(final);
    if (self)
        co_await listTask(self, client);
}

// Emits only on a real change, so `startTask` can clear an empty notice without waking the screen.
void DownloadController::setNotice(const QString& notice) {
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void DownloadController::clearNotice() {
    setNotice({});
}

void DownloadController::resume(const DownloadRecord& record) {
    Request request;
    request.id = record.id;
    request.url = record.remoteUrl;
    request.type = record.type;
    request.playlistId = record.playlistId;
    request.itemId = record.itemId;
    request.episodeId = record.episodeId;
    request.title = record.title;
    // The host's file is "{id}-{name}": the same name continues it.
    const QString prefix = sanitizeFilePart(record.id) + u'-';
    const QString file = record.fileName.value_or(QString());
    // With the prefix "abc-", the stored "abc-Film.mp4" gives "Film.mp4". Sending the full name
    // would make the host add the prefix again and miss the partial file.
    request.fileName = file.startsWith(prefix) ? file.mid(prefix.size()) : file;
    if (request.fileName.isEmpty())
        request.fileName = record.title + u".mp4"_s;
    request.failure = u"download failed"_s;
    start(request, &record);
}

void DownloadController::stop(const DownloadRecord& record) {
    track(stopTask(this, m_client, record));
}

QCoro::Task<void> DownloadController::stopTask(QPointer<DownloadController> self,
                                               std::shared_ptr<DownloadClient> client,
                                               DownloadRecord record) {
    const auto canceled = co_await client->cancelHostDownload(record.id);
    if (!self)
        co_return;
    // A failed cancel is only logged; the record is marked canceled all the same.
    if (!canceled)
        diag::warn(u"downloads"_s, u"failed to cancel download: "_s + canceled.error());
    record.state = u"canceled"_s;
    record.updatedAt = client->now();
    co_await client->putDownloadRecord(record);
    if (self)
        co_await listTask(self, client);
}

void DownloadController::remove(const QString& id) {
    track(removeTask(this, m_client, id));
}

QCoro::Task<void> DownloadController::removeTask(QPointer<DownloadController> self,
                                                 std::shared_ptr<DownloadClient> client, QString id) {
    // The host's copy and the local record both have to go, since `listDownloads` merges the two
    // and either one left would bring the download back.
    const auto deleted = co_await client->deleteHostDownload(id);
    if (!self)
        co_return;
    if (!deleted)
        diag::warn(u"downloads"_s, u"failed to delete download: "_s + deleted.error());
    co_await client->deleteDownloadRecord(id);
    if (!self)
        co_return;
    // Forgetting the result lets `probeOnce` ask about this id again.
    self->m_probe.remove(id);
    co_await listTask(self, client);
}

} // namespace kelora
