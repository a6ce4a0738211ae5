/*
 * Downloads files into the downloads folder, resuming partial ones, and records the outcome in the
 * catalogue. runTransfer() blocks from start to finish: it probes the address, picks a file name,
 * writes to a ".part" file with metadata beside it, and renames that file once its size checks
 * out. Cancelling and deleting reach a running transfer through a shared set of ids, which it
 * polls as data arrives. Of the two mutexes, the catalogue lock is taken first and idsMutex
 * second. The async methods and the bridge commands are thin wrappers over the same static
 * functions.
 */
#include "download_manager.h"

#include "download_names.h"
#include "download_probe.h"
#include "download_url.h"
#include "host/command_args.h"
#include "host/host_bridge.h"
#include "host/http_client.h"
#include "host/http_status.h"
#include "host/stream_headers.h"
#include "part_meta.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

constexpr int transferTimeoutMs = 3600 * 1000;
constexpr quint64 reportEvery = 1048576;
constexpr qint64 reportIntervalMs = 1000;

// Guards both containers below; the functions that return them take no lock themselves, so the
// caller must hold it. chooseFileName() and ownedByOther() take it while the catalogue lock is
// held, so taking the two in the opposite order could deadlock.
QMutex idsMutex;
// Ids asked to stop. A mark stays after the transfer has ended and is cleared when the next
// transfer of that id registers, so an old cancel does not stop a new start.
QSet<QString>& canceledIds() {
    static QSet<QString> set;
    return set;
}
// Running transfers: id -> the file name they write (empty until chosen).
QHash<QString, QString>& runningIds() {
    static QHash<QString, QString> map;
    return map;
}
bool isCanceled(const QString& id) {
    QMutexLocker lock(&idsMutex);
    return canceledIds().contains(id);
}
void markCanceled(const QString& id) {
    QMutexLocker lock(&idsMutex);
    canceledIds().insert(id);
}

// Holds an id in the running set for the life of one transfer.
class RunningTransfer {
public:
    explicit RunningTransfer(const QString& id) : m_id(id) {
        QMutexLocker lock(&idsMutex);
        // Check and insert share one lock, so of two simultaneous starts of one id just one is
        // acquired. The empty name holds the place until chooseFileName() fills it in. Clearing
        // the mark only after acquiring keeps a rejected duplicate from undoing a cancel meant for
        // the running transfer.
        m_acquired = !runningIds().contains(id);
        if (m_acquired) {
            runningIds().insert(id, QString());
            canceledIds().remove(id);
        }
    }
    ~RunningTransfer() {
        // A rejected duplicate must not drop the registration of the transfer that is still
        // running.
        if (!m_acquired)
            return;
        QMutexLocker lock(&idsMutex);
        runningIds().remove(m_id);
    }
    bool acquired() const { return m_acquired; }

private:
    QString m_id;
    bool m_acquired = false;
};

// Whether two file names name the same file where names ignore case (the Windows default).
bool sameFileName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A download occupies three names: for "a.mp4" also "a.mp4.part" and "a.mp4.meta.json". A clash
// with one of them is a clash with the download.
bool isCompanionOf(const QString& name, const QString& fileName) {
    return sameFileName(name, fileName) || sameFileName(name, fileName + u".part"_s) ||
           sameFileName(name, fileName + u".meta.json"_s);
}

// The id that the partial-file metadata beside `name` (a final, partial or meta file) names.
std::optional<QString> partOwner(const QString& dir, const QString& name) {
    // Strips the suffixes to reach the final name, from which the metadata name is built:
    // "a.mp4.part" gives "a.mp4" and then "a.mp4.meta.json". Metadata that cannot be read or has
    // no id gives nullopt: no owner is known.
    QString base = name;
    for (const QString& suffix : {u".part"_s, u".meta.json"_s})
        if (base.endsWith(suffix))
            base.chop(suffix.size());
    const auto meta = PartMeta::read(dir + QLatin1Char('/') + base + u".meta.json"_s);
    return meta ? meta->id : std::nullopt;
}

// Whether `name` is a file of a catalogue entry, a running transfer or a left partial file of
// another id than `id`.
bool ownedByOther(const QString& dir, const QString& name, const QString& id,
                  const DownloadCatalog::Entries& entries) {
    // Three sources are asked because each can know files the others do not: metadata covers
    // interrupted transfers, the catalogue recorded ones, and the running map names chosen before
    // anything is on disk.
    if (const auto owner = partOwner(dir, name); owner && *owner != id)
        return true;
    for (const DownloadCatalogEntry& e : entries)
        if (e.id != id && isCompanionOf(name, e.fileName))
            return true;
    // Callers must not hold idsMutex already. An empty name belongs to a transfer that has not
    // chosen yet and so owns nothing.
    QMutexLocker lock(&idsMutex);
    for (auto it = runningIds().cbegin(); it != runningIds().cend(); ++it)
        if (it.key() != id && !it.value().isEmpty() && isCompanionOf(name, it.value()))
            return true;
    return false;
}

// downloadFileName with "-2", "-3", ... after the id part while the name belongs to another id,
// so two ids never share a file; the id part stays in front, where delete_download looks for it.
QString suffixedName(const QString& natural, const QString& idPart, int k) {
    // For natural "a-film.mp4" and id part "a", k = 1 gives the name unchanged and k = 2 gives "a"
    // + "-2" + "-film.mp4" = "a-2-film.mp4".
    return k < 2 ? natural : idPart + u"-%1"_s.arg(k) + natural.mid(idPart.size());
}

// Chooses the file of a transfer and records it as the running transfer's file. An entry this id
// already has keeps its file when the request still names it.
QString chooseFileName(const QString& dir, const StartDownloadRequest& r) {
    const QString natural = downloadFileName(r.id, r.fileName);
    const QString idPart = sanitizeFilePart(r.id);
    // Held until the name is recorded in the running map. Otherwise two transfers could both find
    // a name free and both take it.
    QMutexLocker catalogLock(&DownloadCatalog::lock());
    const auto catalog = DownloadCatalog::load(dir);
    // An unreadable catalogue counts as empty here, so the choice then rests on metadata files and
    // running transfers.
    const DownloadCatalog::Entries entries = catalog ? catalog.value() : DownloadCatalog::Entries();
    QString chosen;
    const auto own = entries.constFind(r.id.toUtf8());
    if (own != entries.constEnd()) {
        const QString& f = own->fileName;
        const QString rest = natural.mid(idPart.size());
        // What stands between the id and the rest must be a number for the old name to count as a
        // variant of this one. For "a-2-film.mp4" with rest "-film.mp4" the length is 12 - 1 - 1 -
        // 9 = 1, which cuts out "2"; "a-x-film.mp4" gives "x" and is not kept.
        const QString k = f.mid(idPart.size() + 1, f.size() - idPart.size() - 1 - rest.size());
        const bool digits =
            !k.isEmpty() && std::all_of(k.cbegin(), k.cend(), [](QChar c) { return c.isDigit(); });
        if (f == natural || (f.startsWith(idPart + QLatin1Char('-')) && f.endsWith(rest) && digits))
            chosen = f;
    }
    for (int k = 1; chosen.isEmpty() && k < 10000; ++k) {
        const QString candidate = suffixedName(natural, idPart, k);
        if (!ownedByOther(dir, candidate, r.id, entries))
            chosen = candidate;
    }
    if (chosen.isEmpty())
        chosen = natural;
    QMutexLocker lock(&idsMutex);
    runningIds()[r.id] = chosen;
    return chosen;
}

// A file directly inside the downloads folder and not the catalogue: the only files that deleting
// a download may remove, whatever a (possibly edited) catalogue says. Compared canonically, so
// "..", links and other spellings cannot leave the folder.
bool isRemovableFile(const QString& dir, const QString& path) {
    const QFileInfo info(path);
    // Empty for a path that does not exist, so missing companion files drop out here without an
    // error.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return false;
    const QFileInfo target(canonical);
    const QString catalogName = QFileInfo(DownloadCatalog::path(dir)).fileName();
    // Only the direct parent counts, so files in subfolders are refused. Comparing by prefix also
    // protects names such as "catalog.json.abc", the form of the temporary file QSaveFile writes
    // beside the catalogue.
    return target.path() == QFileInfo(dir).canonicalFilePath() && !target.fileName().startsWith(catalogName);
}

DownloadCatalogEntry buildEntry(const StartDownloadRequest& r, const QString& fileName, const QString& state,
                                const std::optional<QString>& localPath, quint64 downloaded,
                                std::optional<quint64> total, const DownloadProbeResult& probe,
                                const std::optional<QString>& error = std::nullopt) {
    DownloadCatalogEntry e;
    e.id = r.id;
    e.url = r.url;
    e.remoteUrl = r.url;
    e.fileName = fileName;
    e.type = r.type;
    e.playlistId = r.playlistId;
    e.itemId = r.itemId;
    e.episodeId = r.episodeId;
    e.title = r.title;
    e.localPath = localPath;
    e.state = state;
    e.bytesDownloaded = downloaded;
    e.bytesTotal = total;
    e.supportsResume = probe.acceptsRanges;
    e.acceptsRanges = probe.acceptsRanges;
    // What the server says now goes before what the request brought along, which only fills a gap.
    e.etag = probe.etag ? probe.etag : r.etag;
    e.lastModified = probe.lastModified ? probe.lastModified : r.lastModified;
    e.error = error;
    e.updatedAt = nowMs();
    return e;
}

Status storeEntry(const QString& dir, const DownloadCatalogEntry& entry) {
    // Load, insert and save share one hold of the lock, so the caller must not have it already.
    // insert() replaces an older entry of the same id. A catalogue that fails to load is not
    // written, which leaves its content untouched.
    QMutexLocker lock(&DownloadCatalog::lock());
    auto catalog = DownloadCatalog::load(dir);
    if (!catalog)
        return Status::fail(catalog.error());
    catalog.value().insert(entry.id.toUtf8(), entry);
    return DownloadCatalog::save(dir, catalog.value());
}

// The system's words for the last failed write of `file`: its own text, or errno's when the file
// has none to give.
QString writeFailure(const QFile& file, int error) {
    const QString text = file.errorString();
    if (error != 0 && (text.isEmpty() || text == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(error));
    return text;
}

// Writes the whole chunk, retrying short writes.
bool writeAll(QFile& file, const char* data, qint64 size) {
    while (size > 0) {
        errno = 0;
        const qint64 n = file.write(data, size);
        // Zero counts as failure too: without progress the loop would not end.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The total in "bytes */N" of a 416 reply.
std::optional<quint64> unsatisfiedTotal(const HttpHeaders& headers) {
    const auto cr = headers.text("content-range");
    if (!cr)
        return std::nullopt;
    return parseHeaderU64(cr->section(QLatin1Char('/'), -1).toLatin1());
}

// "bytes first-last/total" of a 206 reply; total is absent for "*".
struct ContentRange {
    quint64 first = 0, last = 0;
    std::optional<quint64> total;
};

std::optional<ContentRange> contentRange(const HttpHeaders& headers) {
    const auto cr = headers.text("content-range");
    if (!cr || !cr->startsWith(QLatin1String("bytes "), Qt::CaseInsensitive))
        return std::nullopt;
    // Worked example: "bytes 100-499/500" leaves "100-499/500" with the dash at 3 and the slash at
    // 7, so first is 100, last is 499 and total is 500.
    const QByteArray v = cr->mid(6).trimmed().toLatin1();
    const qsizetype dash = v.indexOf('-'), slash = v.indexOf('/');
    if (dash < 0 || slash < dash)
        return std::nullopt;
    const auto first = parseHeaderU64(v.left(dash));
    const auto last = parseHeaderU64(v.mid(dash + 1, slash - dash - 1));
    const QByteArray totalText = v.mid(slash + 1);
    const auto total = totalText == "*" ? std::nullopt : parseHeaderU64(totalText);
    // Positions are inclusive, so last must stay below the total: 499 is the final byte of 500. A
    // total that is neither a number nor "*" rejects the header instead of passing as unknown.
    if (!first || !last || *last < *first || (totalText != "*" && (!total || *last >= *total)))
        return std::nullopt;
    return ContentRange{*first, *last, total};
}

} // namespace

Result<StartDownloadRequest> StartDownloadRequest::fromJson(const QJsonObject& o) {
    using R = Result<StartDownloadRequest>;
    StartDownloadRequest r;
    const std::pair<const char*, QString*> required[] = {
        {"id", &r.id},         {"url", &r.url},   {"fileName", &r.fileName},
        {"title", &r.title},   {"type", &r.type}, {"playlistId", &r.playlistId},
        {"itemId", &r.itemId},
    };
    for (const auto& [key, target] : required) {
        const auto v = args::textField(o, QLatin1String(key), true);
        if (!v)
            return R::fail(v.error());
        *target = *v.value();
    }
    for (const auto& [key, target] :
         {std::pair<const char*, std::optional<QString>*>{"episodeId", &r.episodeId},
          {"etag", &r.etag},
          {"lastModified", &r.lastModified}}) {
        const auto v = args::textField(o, QLatin1String(key), false);
        if (!v)
            return R::fail(v.error());
        *target = v.value();
    }
    const QJsonValue length = o.value("contentLength");
    // Absent and null both mean unknown. A given length must be a whole number of at least 0, so
    // 1.5 or -1 is an error and is not rounded.
    if (!length.isUndefined() && !length.isNull()) {
        if (!length.isDouble() || length.toDouble() < 0 || length.toDouble() != std::floor(length.toDouble()))
            return R::fail(args::typeMismatch(length, u"u64"_s));
        r.contentLength = static_cast<quint64>(length.toInteger());
    }
    const QJsonValue ranges = o.value("acceptsRanges");
    if (!ranges.isUndefined() && !ranges.isNull()) {
        if (!ranges.isBool())
            return R::fail(args::typeMismatch(ranges, u"a boolean"_s));
        r.acceptsRanges = ranges.toBool();
    }
    return R::ok(r);
}

Result<QString> DownloadManager::downloadsDir() {
    const QString dir = AppPaths::dataDir() + u"/downloads"_s;
    // mkpath() also succeeds when the folder exists, so callers need no check of their own.
    if (!QDir().mkpath(dir))
        return Result<QString>::fail(u"Failed to create downloads dir: cannot create "_s + dir);
    return Result<QString>::ok(dir);
}

Result<DownloadCatalogEntry> DownloadManager::runTransfer(const StartDownloadRequest& request,
                                                          const Emitter& report) {
    using R = Result<DownloadCatalogEntry>;
    // Two transfers of one id would write into the same partial file.
    RunningTransfer running(request.id);
    // The guard lives until this function returns, so the early returns below free the id as well.
    if (!running.acquired())
        return R::fail(u"Download %1 is already in progress"_s.arg(request.id));

    // Checked before anything goes out on the network, on the address without the headers the
    // string may carry. The HTTP client gets the same check for redirects further down.
    if (const Status allowed = validateDownloadUrl(splitStreamUrl(request.url).url); !allowed)
        return R::fail(allowed.error());
    const auto probed = probeDownload(request.url);
    if (!probed)
        return R::fail(probed.error());
    const DownloadProbeResult probe = probed.value();
    if (!probe.supported)
        return R::fail(probe.reason.value_or(u"Download unsupported"_s));

    const auto dir = downloadsDir();
    if (!dir)
        return R::fail(dir.error());
    const QString fileName = chooseFileName(dir.value(), request);
    const QString finalPath = dir.value() + QLatin1Char('/') + fileName;
    const QString partPath = finalPath + u".part"_s;
    const QString metaPath = finalPath + u".meta.json"_s;

    quint64 existing = 0;
    const QFileInfo partInfo(partPath);
    const std::optional<PartMeta> stored = PartMeta::read(metaPath);
    // A partial file of another id is never continued (older files do not say whose they are).
    const bool sameId = stored && (!stored->id || *stored->id == request.id);
    // The bytes on disk count only when their metadata can be read, does not name another id and
    // canResume() accepts it against the new probe. Otherwise the partial file goes and the
    // transfer starts at 0.
    if (partInfo.exists() && partInfo.size() > 0 && sameId && canResume(stored, probe))
        existing = static_cast<quint64>(partInfo.size());
    else
        QFile::remove(partPath);
    // Written before the first byte arrives, so an interrupted transfer leaves a partial file with
    // a known owner. `stored` keeps the old content in memory, which If-Range below still needs.
    PartMeta meta = PartMeta::fromProbe(request.url, probe);
    meta.id = request.id;
    if (const Status s = meta.write(metaPath); !s)
        return R::fail(s.error());
    if (const Status ready = HttpClient::init(); !ready)
        return R::fail(u"Failed to build HTTP client: "_s + ready.error());

    const std::optional<quint64> total = probe.contentLength ? probe.contentLength : request.contentLength;
    QFile part(partPath);
    quint64 downloaded = 0, lastReported = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    // The size the reply that carries the body announces for the whole file.
    std::optional<quint64> replyTotal;
    // A callback can only return false to stop, so it leaves the reason here to be read after
    // perform() returns.
    std::optional<QString> setupError, writeError;
    bool canceled = false, alreadyComplete = false;

    const SplitStreamUrl address = splitStreamUrl(request.url);
    HttpRequest http;
    http.url = address.url;
    http.headers = streamRequestHeaders(address.headers);
    http.timeoutMs = transferTimeoutMs;
    http.redirectCheck = validateDownloadUrl;
    http.outsideAddressesOnly = true;
    if (existing > 0) {
        // With 100 bytes on disk this sends "bytes=100-", which starts at the first byte not yet
        // held.
        http.headers.append({"Range", "bytes=" + QByteArray::number(existing) + "-"});
        // A server whose file changed since the partial file was written sends the whole new file
        // instead of a tail that would not fit the head.
        const std::optional<QString> validator = stored->etag ? stored->etag : stored->lastModified;
        // The validator is the one stored with the old bytes, not the probe's, because it must
        // name the version those bytes came from.
        if (validator)
            http.headers.append({"If-Range", validator->toLatin1()});
    }
    // Decides what the reply means for the partial file: continue it, start over or stop. It opens
    // `part` and sets `downloaded` before returning true, and onBody relies on both.
    http.onHeaders = [&](int status, const HttpHeaders& headers) {
        std::optional<ContentRange> range;
        if (status == 206) {
            range = contentRange(headers);
            // Only a range from the offset asked for continues the partial file; one from byte 0
            // starts it afresh; anything else would leave a hole or an overlap.
            if (!range || (range->first != existing && range->first != 0)) {
                setupError = u"Failed to start download: the reply's range %1 does not start at byte %2"_s
                                 .arg(headers.text("content-range").value_or(u"(none)"_s))
                                 .arg(existing);
                return false;
            }
            // The Content-Length of a 206 covers only the piece sent, so the whole size comes from
            // the range; for a 200 the length is that of the whole file.
            replyTotal = range->total;
        } else if (status == 200) {
            if (const auto length = headers.text("content-length"))
                replyTotal = parseHeaderU64(length->toLatin1());
        }
        if (existing > 0 && range && range->first == existing) {
            // Append keeps the bytes already there, and counting starts at their number, so
            // `downloaded` is the size of the file and not of this reply.
            if (!part.open(QIODevice::WriteOnly | QIODevice::Append)) {
                setupError = u"Failed to resume download: "_s + part.errorString();
                return false;
            }
            downloaded = existing;
        } else {
            if (existing > 0 && status == 416 && unsatisfiedTotal(headers) == existing &&
                (!total || *total == existing)) {
                // The partial file already holds the whole body.
                alreadyComplete = true;
                downloaded = existing;
                return false;
            }
            if (existing > 0)
                QFile::remove(partPath);
            if (!isSuccess(status)) {
                setupError = u"HTTP %1 while downloading"_s.arg(httpStatusText(status));
                return false;
            }
            if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                setupError = u"Failed to create download file: "_s + part.errorString();
                return false;
            }
            downloaded = 0;
        }
        // Starting from the resumed size keeps the old bytes from counting as fresh progress in
        // onBody.
        lastReported = downloaded;
        report(buildEntry(request, fileName, "downloading", std::nullopt, downloaded, total, probe).toJson());
        return true;
    };
    http.onBody = [&](const char* data, size_t size) {
        // Polled once per chunk, so a cancel takes effect when the next data arrives.
        if (isCanceled(request.id)) {
            canceled = true;
            return false;
        }
        if (!writeAll(part, data, static_cast<qint64>(size))) {
            writeError = u"Failed to write download chunk: "_s + writeFailure(part, errno);
            return false;
        }
        downloaded += size;
        // Every megabyte, and at least once a second on a slow line, so that speed and time left
        // can be shown.
        if (downloaded - lastReported >= reportEvery || (total && downloaded >= *total) ||
            (downloaded > lastReported && sinceReport.elapsed() >= reportIntervalMs)) {
            report(buildEntry(request, fileName, "downloading", std::nullopt, downloaded, total, probe)
                       .toJson());
            lastReported = downloaded;
            sinceReport.restart();
        }
        return true;
    };
    const HttpResponse reply = HttpClient::perform(http);
    if (part.isOpen()) {
        // Buffered bytes reach the disk only here: a full disk may first show now.
        errno = 0;
        // flush() is checked by itself because close() ignores flush errors. The first write error
        // is kept, as it is closest to the cause.
        if (!part.flush() && !writeError)
            writeError = u"Failed to write download chunk: "_s + writeFailure(part, errno);
        errno = 0;
        // Must come before the rename at the end, since Windows normally refuses to rename an open
        // file.
        part.close();
        if (part.error() != QFileDevice::NoError && !writeError)
            writeError = u"Failed to write download chunk: "_s + writeFailure(part, errno);
    }

    // Checked before the reply's own state: a callback that stops the request also ends it early,
    // and its reason says more than the client's.
    if (setupError)
        return R::fail(*setupError);
    if (reply.refused)
        return R::fail(*reply.refused);
    // A cancel is a successful result with the state "canceled". The partial file and its metadata
    // are left in place here, so a later start can resume from them.
    if (canceled) {
        const DownloadCatalogEntry entry =
            buildEntry(request, fileName, "canceled", std::nullopt, downloaded, total, probe);
        report(entry.toJson());
        if (const Status s = storeEntry(dir.value(), entry); !s)
            return R::fail(s.error());
        return R::ok(entry);
    }
    std::optional<QString> failure = writeError;
    // alreadyComplete stopped the request on purpose, so neither the reply's state nor the size
    // check below applies to it. Without headers no body was written, and that case returns
    // without an error event.
    if (!failure && !alreadyComplete && !reply.ok) {
        if (!reply.headersDone)
            return R::fail(u"Failed to start download: "_s + reply.error);
        failure = u"Failed to read download chunk: "_s + reply.error;
    }
    if (!failure && !alreadyComplete && !isSuccess(reply.status))
        return R::fail(u"HTTP %1 while downloading"_s.arg(httpStatusText(reply.status)));
    if (!failure && !alreadyComplete) {
        // A body that ended without an error may still be short (a server that closes early without a
        // length, or announces less than the file holds): it is a whole file only at the size every
        // known total names.
        const bool matches = (replyTotal || total) && (!replyTotal || downloaded == *replyTotal) &&
                             (!total || downloaded == *total);
        // At least one total must be known for the file to pass. If 500 bytes are promised and the
        // body ends at 300, the text reads "received 300 of 500 bytes" and the short file is kept
        // for resuming.
        if (!matches) {
            // Names the total that was missed: with `total` 500, `replyTotal` 300 and 300 bytes
            // received, the reply's own size fits, so 500 is shown.
            const quint64 expected = total && downloaded != *total ? *total : replyTotal.value_or(0);
            failure =
                u"Failed to read download chunk: received %1 of %2 bytes"_s.arg(downloaded).arg(expected);
            if (downloaded > expected)
                QFile::remove(partPath); // no prefix of the file: nothing to resume from
        }
    }
    if (failure) {
        report(
            buildEntry(request, fileName, "error", std::nullopt, downloaded, total, probe, failure).toJson());
        return R::fail(*failure);
    }

    // QFile::rename() does not overwrite, so an older finished file has to go first. Doing this
    // only after the size check means a broken transfer does not cost the old file.
    QFile::remove(finalPath);
    if (!QFile::rename(partPath, finalPath))
        return R::fail(u"Failed to finalize download: cannot rename "_s + partPath);
    // Removed after the rename, so that if the rename fails the partial file still has its
    // metadata and can be resumed.
    QFile::remove(metaPath);
    const DownloadCatalogEntry entry =
        buildEntry(request, fileName, "ready", QDir::toNativeSeparators(finalPath), downloaded, total, probe);
    report(entry.toJson());
    if (const Status s = storeEntry(dir.value(), entry); !s)
        return R::fail(s.error());
    return R::ok(entry);
}

namespace {
// Runs one catalogue call under the catalogue lock: resolve the folder, load, act, and save when
// the action changed the catalogue.
template <typename T>
Result<T> withCatalog(bool save, const std::function<T(const QString&, DownloadCatalog::Entries&)>& action) {
    const auto dir = DownloadManager::downloadsDir();
    if (!dir)
        return Result<T>::fail(dir.error());
    // The action runs under this lock too, so it must not call storeEntry() or take the lock
    // itself.
    QMutexLocker lock(&DownloadCatalog::lock());
    auto catalog = DownloadCatalog::load(dir.value());
    if (!catalog)
        return Result<T>::fail(catalog.error());
    T result = action(dir.value(), catalog.value());
    // `save` is fixed by the caller: with true the file is written again even when the action
    // found nothing to change.
    if (save)
        if (const Status s = DownloadCatalog::save(dir.value(), catalog.value()); !s)
            return Result<T>::fail(s.error());
    return Result<T>::ok(std::move(result));
}
} // namespace

Result<QList<DownloadCatalogEntry>> DownloadManager::readCatalogue() {
    return withCatalog<QList<DownloadCatalogEntry>>(
        false, [](const QString&, DownloadCatalog::Entries& entries) { return entries.values(); });
}

Result<std::optional<DownloadCatalogEntry>> DownloadManager::findEntry(const QString& id) {
    // Three outcomes: a failure when the catalogue cannot be read, a success without a value for
    // an unknown id, and a success with a copy of the entry, which outlives the map.
    return withCatalog<std::optional<DownloadCatalogEntry>>(
        false,
        [&id](const QString&, DownloadCatalog::Entries& entries) -> std::optional<DownloadCatalogEntry> {
            const auto it = entries.constFind(id.toUtf8());
            if (it == entries.constEnd())
                return std::nullopt;
            return *it;
        });
}

Status DownloadManager::markEntryCanceled(const QString& id, const Emitter& report) {
    // Marked before waiting for the catalogue lock, so a running transfer can stop right away.
    // During the first transfer of an id the mark may be the only effect, because runTransfer()
    // stores an entry only when it ends; an unknown id is still a success.
    markCanceled(id);
    return withCatalog<Done>(true, [&](const QString&, DownloadCatalog::Entries& entries) {
        const auto it = entries.find(id.toUtf8());
        if (it != entries.end()) {
            it->state = u"canceled"_s;
            it->error.reset();
            it->updatedAt = nowMs();
            // Runs with the catalogue lock held, so the emitter must not call back into the
            // catalogue.
            report(it->toJson());
        }
        return Done{};
    });
}

Status DownloadManager::removeEntry(const QString& id) {
    markCanceled(id);
    return withCatalog<Done>(true, [&id](const QString& dir, DownloadCatalog::Entries& entries) {
        const auto found = entries.constFind(id.toUtf8());
        if (found != entries.constEnd()) {
            // Copied because erase() destroys the entry, whose paths are still needed.
            const DownloadCatalogEntry removed = *found;
            entries.erase(found);
            QStringList files;
            if (removed.localPath)
                files << QDir::fromNativeSeparators(*removed.localPath);
            // A recorded name with a separator would lead out of the folder or into a subfolder,
            // so it is not joined to `dir`. Where both paths name one file, the second round finds
            // nothing, since isRemovableFile() refuses missing files.
            if (!removed.fileName.contains(QLatin1Char('/')) && !removed.fileName.contains(QLatin1Char('\\')))
                files << dir + QLatin1Char('/') + removed.fileName;
            for (const QString& p : files)
                for (const QString& file : {p, p + ".part", p + ".meta.json"})
                    if (isRemovableFile(dir, file) &&
                        !ownedByOther(dir, QFileInfo(file).fileName(), id, entries))
                        QFile::remove(file);
        }
        // Every file of the id, also of transfers the catalogue never recorded; files that another
        // entry or running transfer owns (ids "a" and "a-x" share the prefix "a-") and the catalogue
        // itself are never swept, whatever the id looks like.
        const QString prefix = sanitizeFilePart(id);
        // An empty prefix would match names that begin with "-" or ".", whichever download they
        // belong to.
        if (prefix.isEmpty())
            return Done{};
        QDir folder(dir);
        // entryList() returns a finished list, so removing files inside the loop does not disturb
        // it. For id "a" the sweep considers "a-film.mp4" and "a-2-film.mp4", while "ab-film.mp4"
        // fails the prefix test.
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!name.startsWith(prefix + QLatin1Char('-')) && !name.startsWith(prefix + QLatin1Char('.')))
                continue;
            if (isRemovableFile(dir, folder.filePath(name)) && !ownedByOther(dir, name, id, entries))
                folder.remove(name);
        }
        return Done{};
    });
}

QCoro::Task<Result<DownloadProbeResult>> DownloadManager::probe(QString url) {
    co_return co_await runOn(Pool::Io, [url] { return probeDownload(url); });
}

QCoro::Task<Result<DownloadCatalogEntry>> DownloadManager::start(StartDownloadRequest request,
                                                                 Emitter report) {
    // The job owns the request and the emitter, since it runs on a pool thread for as long as the
    // transfer lasts.
    co_return co_await runOn(Pool::Transfers, [request = std::move(request), report = std::move(report)] {
        return runTransfer(request, report);
    });
}

QCoro::Task<Result<QList<DownloadCatalogEntry>>> DownloadManager::list() {
    // No pool is used here or in the three methods below: the file work, and any wait for the
    // catalogue lock, happens on the thread that runs the coroutine.
    co_return readCatalogue();
}

QCoro::Task<Result<std::optional<DownloadCatalogEntry>>> DownloadManager::get(QString id) {
    co_return findEntry(id);
}

QCoro::Task<Status> DownloadManager::cancel(QString id, Emitter report) {
    co_return markEntryCanceled(id, report);
}

QCoro::Task<Status> DownloadManager::remove(QString id) {
    co_return removeEntry(id);
}

void DownloadManager::registerCommands(HostBridge& bridge) {
    using Runs = CommandSpec::Runs;
    // Refers to the bridge, and the handlers keep copies of this lambda, so the bridge must
    // outlive the use of the commands. It is called from the transfer's worker as well as for a
    // cancel on the main thread.
    const auto emitter = [&bridge](const QJsonObject& entry) {
        bridge.emitEvent("download://progress", entry);
    };
    const auto done = [](const Status& s) {
        return s ? CommandResult::ok(QJsonValue()) : CommandResult::fail(s.error());
    };
    // runTransfer() blocks until the transfer ends, which is why this command runs as LongWorker.
    // Progress travels as events, while the final entry is the command's reply.
    bridge.registerCommand(
        {"start_download",
         {{"request", args::Kind::Object}},
         Runs::LongWorker,
         [emitter](const QJsonObject& a) {
             const auto request = StartDownloadRequest::fromJson(a.value("request").toObject());
             if (!request)
                 return CommandResult::fail(args::invalid("start_download", "request", request.error()));
             const auto entry = runTransfer(request.value(), emitter);
             return entry ? CommandResult::ok(entry.value().toJson()) : CommandResult::fail(entry.error());
         }});
    bridge.registerCommand({"probe_download_url", {{"url"}}, Runs::Worker, [](const QJsonObject& a) {
                                auto r = probeDownload(a.value("url").toString());
                                return r ? CommandResult::ok(r.value().toJson())
                                         : CommandResult::fail(r.error());
                            }});
    bridge.registerCommand({"list_downloads", {}, Runs::MainThread, [](const QJsonObject&) {
                                const auto entries = readCatalogue();
                                if (!entries)
                                    return CommandResult::fail(entries.error());
                                QJsonArray out;
                                for (const DownloadCatalogEntry& e : entries.value())
                                    out.append(e.toJson());
                                return CommandResult::ok(out);
                            }});
    bridge.registerCommand({"get_download", {{"id"}}, Runs::MainThread, [](const QJsonObject& a) {
                                const auto entry = findEntry(a.value("id").toString());
                                if (!entry)
                                    return CommandResult::fail(entry.error());
                                // An unknown id answers null, which the caller can tell from a
                                // failed read.
                                return CommandResult::ok(entry.value() ? QJsonValue(entry.value()->toJson())
                                                                       : QJsonValue());
                            }});
    bridge.registerCommand(
        {"cancel_download", {{"id"}}, Runs::MainThread, [emitter, done](const QJsonObject& a) {
             return done(markEntryCanceled(a.value("id").toString(), emitter));
         }});
    bridge.registerCommand({"delete_download", {{"id"}}, Runs::MainThread, [done](const QJsonObject& a) {
                                return done(removeEntry(a.value("id").toString()));
                            }});
}

} // namespace kelora
