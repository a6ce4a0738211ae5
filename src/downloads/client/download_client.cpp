/*
 * Passes download requests to DownloadManager and merges its entries with the records in a local
 * store. Without a bridge the host calls return early with an ok result that says nothing was
 * done, not with an error. Progress from starts and cancels goes out as a bridge event, which
 * subscribeDownloadProgress hands on; it reaches the store only when a caller passes the entry to
 * putHostEntry. Ids with a start still running are counted in claims(), which is how listDownloads
 * tells a live transfer from one that merely says "downloading".
 */
#include "download_client.h"

#include "downloads/download_manager.h"
#include "host/command_args.h"
#include "host/host_bridge.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Ids with a start in flight in this process, with how many hold each. UI thread only.
QHash<QString, int>& claims() {
    static QHash<QString, int> map;
    return map;
}
} // namespace

DownloadClient::TransferClaim::TransferClaim(QString id) : m_id(std::move(id)) {
    // Counted, because starts of the same id may overlap. With two claims the count is 2; the
    // first to end leaves 1 and the id stays owned, the second reaches 0 and removes it.
    ++claims()[m_id];
}

DownloadClient::TransferClaim::TransferClaim(TransferClaim&& other) noexcept : m_id(std::move(other.m_id)) {
    // The count moves along with the id and is not raised; the emptied claim must not lower it
    // when destroyed.
    other.m_id.clear();
}

DownloadClient::TransferClaim::~TransferClaim() {
    if (m_id.isEmpty())
        return;
    const auto it = claims().find(m_id);
    // Erased at zero because ownsTransfer() looks only for the key, not at the count.
    if (it != claims().end() && --it.value() <= 0)
        claims().erase(it);
}

bool DownloadClient::ownsTransfer(const QString& id) {
    return claims().contains(id);
}

DownloadClient::DownloadClient(HostBridge* bridge, QString storePath)
    : m_bridge(bridge), m_store(std::move(storePath)) {}

qint64 DownloadClient::now() const {
    // Milliseconds since the epoch, from m_now when one is set.
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<QString> DownloadClient::toLocalUri(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const Result<QString> url = HostBridge::localFileUrl(path);
    if (!url)
        return std::nullopt;
    return url.value();
}

QJsonObject DownloadClient::withLocalUri(QJsonObject entry) {
    // A non-empty localUri is kept, so passing an entry through twice changes nothing. Without a
    // usable localPath the entry comes back as it was.
    if (entry.value("localUri").isString() && !entry.value("localUri").toString().isEmpty())
        return entry;
    if (const auto uri = toLocalUri(entry.value("localPath").toString()))
        entry.insert("localUri", *uri);
    return entry;
}

DownloadProbeResult DownloadClient::probeFromJson(const QJsonObject& o) {
    DownloadProbeResult p;
    // A missing or non-boolean flag reads as false; the other fields keep their defaults unless
    // the JSON type matches.
    p.supported = o.value("supported").toBool();
    if (o.value("reason").isString())
        p.reason = o.value("reason").toString();
    if (o.value("contentLength").isDouble())
        p.contentLength = static_cast<quint64>(o.value("contentLength").toDouble());
    if (o.value("contentType").isString())
        p.contentType = o.value("contentType").toString();
    p.acceptsRanges = o.value("acceptsRanges").toBool();
    if (o.value("etag").isString())
        p.etag = o.value("etag").toString();
    if (o.value("lastModified").isString())
        p.lastModified = o.value("lastModified").toString();
    return p;
}

QCoro::Task<Result<DownloadProbeResult>> DownloadClient::probeForDownload(QString url) {
    using R = Result<DownloadProbeResult>;
    // Checked before the bridge, so a playlist gets this reason with or without one. Both refusals
    // are ok results marked unsupported; only the probe itself can fail.
    if (!downloads::isDownloadableFileUrl(url))
        co_return R::ok(DownloadProbeResult::unsupported(u"Streaming playlists are not downloadable"_s));
    if (!m_bridge)
        co_return R::ok(DownloadProbeResult::unsupported(u"Downloads require the TV app"_s));
    co_return co_await DownloadManager::probe(url);
}

QCoro::Task<Result<std::optional<QJsonObject>>> DownloadClient::startHostDownload(QJsonObject request) {
    using R = Result<std::optional<QJsonObject>>;
    HostBridge* bridge = m_bridge;
    if (!bridge)
        co_return R::ok(std::nullopt);
    // A named local lives in the coroutine's frame, so the id stays claimed across the co_await
    // below and is let go on every way out, failures included.
    const TransferClaim claim(request.value("id").toString());
    const auto typed = StartDownloadRequest::fromJson(request);
    if (!typed)
        co_return R::fail(args::invalid(u"start_download"_s, u"request"_s, typed.error()));
    // Progress goes out as the bridge's event, which is what subscribers listen to. The bridge is
    // the app's, made before and destroyed after every transfer.
    const auto report = [bridge](const QJsonObject& entry) {
        bridge->emitEvent(u"download://progress"_s, entry);
    };
    const auto entry = co_await DownloadManager::start(typed.value(), report);
    if (!entry)
        co_return R::fail(entry.error());
    co_return R::ok(withLocalUri(entry.value().toJson()));
}

QCoro::Task<Result<QList<QJsonObject>>> DownloadClient::listHostDownloads() {
    using R = Result<QList<QJsonObject>>;
    if (!m_bridge)
        co_return R::ok({});
    const auto entries = co_await DownloadManager::list();
    if (!entries)
        co_return R::fail(entries.error());
    QList<QJsonObject> out;
    for (const DownloadCatalogEntry& e : entries.value())
        out << withLocalUri(e.toJson());
    co_return R::ok(out);
}

QCoro::Task<Result<bool>> DownloadClient::cancelHostDownload(QString id) {
    HostBridge* bridge = m_bridge;
    if (!bridge)
        co_return Result<bool>::ok(false);
    // Captures the bridge, not this client, and sends the same event as a start, so subscribers
    // need no separate path for cancellations.
    const auto report = [bridge](const QJsonObject& entry) {
        bridge->emitEvent(u"download://progress"_s, entry);
    };
    const Status canceled = co_await DownloadManager::cancel(id, report);
    if (!canceled)
        co_return Result<bool>::fail(canceled.error());
    co_return Result<bool>::ok(true);
}

QCoro::Task<Result<bool>> DownloadClient::deleteHostDownload(QString id) {
    if (!m_bridge)
        co_return Result<bool>::ok(false);
    // Leaves this client's store alone; deleteDownloadRecord() removes the record there.
    const Status deleted = co_await DownloadManager::remove(id);
    if (!deleted)
        co_return Result<bool>::fail(deleted.error());
    co_return Result<bool>::ok(true);
}

QMetaObject::Connection
DownloadClient::subscribeDownloadProgress(const QObject* context,
                                          std::function<void(const QJsonObject&)> handler) {
    if (!m_bridge)
        return {};
    // The entry sits under "payload" in the event. localUri is added here because progress entries
    // are emitted without it.
    return m_bridge->listen(u"download://progress"_s, context, [handler](const QJsonObject& event) {
        handler(withLocalUri(event.value("payload").toObject()));
    });
}

QCoro::Task<Result<DownloadRecord>> DownloadClient::putDownloadRecord(DownloadRecord record) {
    // Zero means not stamped yet; any other time is kept, so storing an older record does not make
    // it look new. The returned record carries the stamp.
    if (record.updatedAt == 0)
        record.updatedAt = now();
    const Status stored = co_await m_store.put(record);
    if (!stored)
        co_return Result<DownloadRecord>::fail(stored.error());
    co_return Result<DownloadRecord>::ok(record);
}

QCoro::Task<Result<std::optional<DownloadRecord>>> DownloadClient::putHostEntry(QJsonObject entry) {
    using R = Result<std::optional<DownloadRecord>>;
    const auto record = downloads::recordFromHostEntry(entry, now());
    // An entry that yields no record is skipped with an empty ok result; failure is left for the
    // store.
    if (!record)
        co_return R::ok(std::nullopt);
    const auto stored = co_await putDownloadRecord(*record);
    if (!stored)
        co_return R::fail(stored.error());
    co_return R::ok(stored.value());
}

QCoro::Task<Result<QList<DownloadRecord>>> DownloadClient::listDownloads() {
    using R = Result<QList<DownloadRecord>>;
    const auto local = co_await m_store.all();
    if (!local)
        co_return R::fail(local.error());
    QMap<QString, DownloadRecord> byId;
    for (const DownloadRecord& r : local.value())
        byId.insert(r.id, r);
    const auto host = co_await listHostDownloads();
    // A failed host listing fails the whole call, although the local records were read. Without a
    // bridge the host list is empty and the local records stand alone.
    if (!host)
        co_return R::fail(host.error());
    const qint64 stamp = now();
    for (const QJsonObject& entry : host.value()) {
        const auto r = downloads::recordFromHostEntry(entry, stamp);
        if (!r)
            continue;
        const auto it = byId.constFind(r->id);
        // The later updatedAt wins and a tie goes to the host: with 100 stored, a host entry at
        // 100 replaces the record and one at 99 does not.
        if (it == byId.constEnd() || r->updatedAt >= it->updatedAt)
            byId.insert(r->id, *r);
    }
    QList<DownloadRecord> out = byId.values();
    // Worked out afresh on each listing: "downloading" with no start running in this process means
    // that the transfer was cut off.
    for (DownloadRecord& r : out)
        r.interrupted = r.state == "downloading"_L1 && !ownsTransfer(r.id);
    // Newest first. The map yields records in id order and the sort is stable, so equal times stay
    // ordered by id.
    std::stable_sort(out.begin(), out.end(), [](const DownloadRecord& a, const DownloadRecord& b) {
        return a.updatedAt > b.updatedAt;
    });
    co_return R::ok(out);
}

QCoro::Task<Status> DownloadClient::deleteDownloadRecord(QString id) {
    co_return co_await m_store.remove(id);
}

} // namespace kelora
