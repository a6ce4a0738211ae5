/*
 * Turns download records into JSON and back, decides which addresses and probes qualify for
 * download, and derives the lists, percentages and texts a screen shows. Host data enters in two
 * ways: `recordFromHostEntry` builds a whole record from an entry, while `mergeDownloadResult`
 * lays an entry over a record already held. The display functions work from `state` together with
 * `interrupted`, so a "downloading" record reads as running only while this run owns its transfer.
 * The functions change none of their arguments and take the current time from the caller.
 */
#include "download_record.h"

#include "downloads/download_probe.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// An unset value is written as JSON null, which the `opt...` readers below turn back into none.
QJsonValue orNull(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
QJsonValue orNull(const std::optional<qint64>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
QJsonValue orNull(const std::optional<bool>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
// A missing key, null or another type all read as none, but an empty string counts as a value.
std::optional<QString> optText(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    return std::nullopt;
}
// Drops any fraction (1536.9 becomes 1536); a number sent as text reads as none.
std::optional<qint64> optNumber(const QJsonValue& v) {
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    return std::nullopt;
}
std::optional<bool> optBool(const QJsonValue& v) {
    if (v.isBool())
        return v.toBool();
    return std::nullopt;
}
QString text(const QJsonValue& v) {
    return v.isString() ? v.toString() : QString();
}
} // namespace

// A new stored field has to be added here and in `fromJson`, or it is lost on the round trip.
QJsonObject DownloadRecord::toJson() const {
    return {{"id", id},
            {"type", type},
            {"playlistId", playlistId},
            {"itemId", itemId},
            {"episodeId", orNull(episodeId)},
            {"title", title},
            {"fileName", orNull(fileName)},
            {"remoteUrl", remoteUrl},
            {"localPath", orNull(localPath)},
            {"localUri", orNull(localUri)},
            {"state", state},
            {"bytesDownloaded", orNull(bytesDownloaded)},
            {"bytesTotal", orNull(bytesTotal)},
            {"acceptsRanges", orNull(acceptsRanges)},
            {"supportsResume", orNull(supportsResume)},
            {"etag", orNull(etag)},
            {"lastModified", orNull(lastModified)},
            {"error", orNull(error)},
            {"updatedAt", updatedAt}};
}

// Nothing is rejected: missing texts become empty and a missing time becomes 0.
DownloadRecord DownloadRecord::fromJson(const QJsonObject& o) {
    DownloadRecord r;
    r.id = text(o.value("id"));
    r.type = text(o.value("type"));
    r.playlistId = text(o.value("playlistId"));
    r.itemId = text(o.value("itemId"));
    r.episodeId = optText(o.value("episodeId"));
    r.title = text(o.value("title"));
    r.fileName = optText(o.value("fileName"));
    r.remoteUrl = text(o.value("remoteUrl"));
    r.localPath = optText(o.value("localPath"));
    r.localUri = optText(o.value("localUri"));
    r.state = text(o.value("state"));
    r.bytesDownloaded = optNumber(o.value("bytesDownloaded"));
    r.bytesTotal = optNumber(o.value("bytesTotal"));
    r.acceptsRanges = optBool(o.value("acceptsRanges"));
    r.supportsResume = optBool(o.value("supportsResume"));
    r.etag = optText(o.value("etag"));
    r.lastModified = optText(o.value("lastModified"));
    r.error = optText(o.value("error"));
    r.updatedAt = optNumber(o.value("updatedAt")).value_or(0);
    return r;
}

namespace downloads {

bool isDownloadableFileUrl(const QString& url) {
    if (url.isEmpty())
        return false;
    // Searches the whole address, query included, so "a.mp4?next=b.m3u8" is refused.
    const QString lower = url.toLower();
    if (lower.contains(".m3u8"_L1) || lower.contains("mpegurl"_L1))
        return false;
    // The base only lets relative addresses parse and is not contacted. "movie/1.mkv" is tested as
    // "/movie/1.mkv", while "play?file=a.mp4" is tested as "/play" and refused.
    static const QUrl base(u"http://downloads.invalid/"_s);
    const QUrl parsed = base.resolved(QUrl(url));
    const QString tested = parsed.isValid() ? parsed.path() : url;
    static const QRegularExpression file(u"\\.(mp4|m4v|mkv|avi|mov|webm)($|[?#])"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    return file.match(tested).hasMatch();
}

bool isProbeDownloadable(const DownloadProbeResult& probe) {
    // `startTask` counts on this known, non-zero length for its disk check.
    if (!probe.supported || !probe.contentLength || *probe.contentLength == 0)
        return false;
    // Servers may leave the type out, so a missing one passes; lower case makes
    // "application/x-mpegURL" match.
    const QString type = probe.contentType.value_or(QString()).toLower();
    return type.isEmpty() || !(type.contains("mpegurl"_L1) || type.contains("vnd.apple.mpegurl"_L1) ||
                               type.contains("x-mpegurl"_L1));
}

// Empty parts leave no gap: "series", "p1", "", "7" gives "series:p1:7". The key is the record's
// id, so changing the order or separator would orphan stored records.
QString downloadKey(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(u':');
}

// Accepts null. True means at least one local address is non-empty, which `playableSource` relies
// on when it dereferences `localPath`.
bool isOfflinePlayable(const DownloadRecord* r) {
    return r && r->state == "ready"_L1 &&
           ((r->localUri && !r->localUri->isEmpty()) || (r->localPath && !r->localPath->isEmpty()));
}

QString playableSource(const QString& remoteUrl, const DownloadRecord* r) {
    if (!isOfflinePlayable(r))
        return remoteUrl;
    if (r->localUri && !r->localUri->isEmpty())
        return *r->localUri;
    return *r->localPath;
}

// Counts interrupted downloads too, unlike `isRunning`, so `downloadsFor` keeps them but drops
// canceled and failed ones.
bool isActiveOrReady(const DownloadRecord& r) {
    return r.state == "ready"_L1 || r.state == "downloading"_L1;
}

bool isRunning(const DownloadRecord& r) {
    return r.state == "downloading"_L1 && !r.interrupted;
}

// An empty `playlistId` matches every playlist; the order of `records` is kept.
QList<DownloadRecord> downloadsFor(const QList<DownloadRecord>& records, const QString& type,
                                   const QString& playlistId) {
    QList<DownloadRecord> out;
    for (const DownloadRecord& r : records)
        if (r.type == type && isActiveOrReady(r) && (playlistId.isEmpty() || r.playlistId == playlistId))
            out << r;
    return out;
}

// Episodes of one series share an `itemId` and collapse into one entry. Items still downloading
// are included.
QSet<QString> downloadedItemIds(const QList<DownloadRecord>& records, const QString& type,
                                const QString& playlistId) {
    QSet<QString> ids;
    for (const DownloadRecord& r : downloadsFor(records, type, playlistId))
        ids.insert(r.itemId);
    return ids;
}

std::optional<int> downloadPercent(const DownloadRecord& r) {
    if (!r.bytesTotal || *r.bytesTotal == 0 || !r.bytesDownloaded)
        return std::nullopt;
    // Converted to double first, as whole-number division would give 0 until the end. Rounding
    // down shows 999 of 1000 bytes as 99, and the cap holds 1100 of 1000 at 100.
    const double ratio = static_cast<double>(*r.bytesDownloaded) / static_cast<double>(*r.bytesTotal);
    return std::min(100, static_cast<int>(std::floor(ratio * 100)));
}

namespace {
// Carries its own leading space, so callers append it directly and get "Downloading 42%" or plain
// "Downloading".
QString percentSuffix(const DownloadRecord& r) {
    const auto p = downloadPercent(r);
    return p ? u" %1%"_s.arg(*p) : QString();
}
} // namespace

// The order matters: an interrupted "downloading" record fails `isRunning` and falls through to
// "Incomplete", as do errors and unknown states.
QString downloadStatusText(const DownloadRecord& r) {
    if (r.state == "ready"_L1)
        return u"Downloaded"_s;
    if (isRunning(r))
        return "Downloading"_L1 + percentSuffix(r);
    if (r.state == "canceled"_L1)
        return "Canceled"_L1 + percentSuffix(r);
    return "Incomplete"_L1 + percentSuffix(r);
}

QString downloadItemLabel(const DownloadRecord& r) {
    const QString status = downloadStatusText(r);
    // Both values go into one `arg` call, so a title that itself contains "%2" is left as it is.
    return isRunning(r) ? u"Cancel download %1 %2"_s.arg(r.title, status)
                        : u"Downloaded item %1 %2"_s.arg(r.title, status);
}

std::optional<QString> tileDownloadBadge(const DownloadRecord* r) {
    if (!r || r->state == "ready"_L1)
        return std::nullopt;
    if (isRunning(*r))
        return "Downloading"_L1 + percentSuffix(*r);
    // A canceled download also reads "Incomplete" here, where `downloadStatusText` says
    // "Canceled".
    return "Incomplete"_L1 + percentSuffix(*r);
}

std::optional<DownloadRecord> recordFromHostEntry(const QJsonObject& e, qint64 now) {
    const QString type = text(e.value("type")), playlistId = text(e.value("playlistId")),
                  itemId = text(e.value("itemId"));
    if (type.isEmpty() || playlistId.isEmpty() || itemId.isEmpty())
        return std::nullopt;
    DownloadRecord r;
    r.id = text(e.value("id"));
    r.type = type;
    r.playlistId = playlistId;
    r.itemId = itemId;
    r.episodeId = optText(e.value("episodeId"));
    const QString title = text(e.value("title")), fileName = text(e.value("fileName"));
    r.title = !title.isEmpty() ? title : !fileName.isEmpty() ? fileName : r.id;
    if (!fileName.isEmpty())
        r.fileName = fileName;
    const QString remote = text(e.value("remoteUrl"));
    // Falls back to "url", the key under which the start command sends the address.
    r.remoteUrl = !remote.isEmpty() ? remote : text(e.value("url"));
    r.localPath = optText(e.value("localPath"));
    r.localUri = optText(e.value("localUri"));
    r.bytesDownloaded = optNumber(e.value("bytesDownloaded"));
    r.bytesTotal = optNumber(e.value("bytesTotal"));
    r.acceptsRanges = optBool(e.value("acceptsRanges"));
    r.error = optText(e.value("error"));
    const QString state = text(e.value("state"));
    // An entry without a state counts as failed, so it shows as neither running nor finished.
    r.state = state.isEmpty() ? u"error"_s : state;
    r.supportsResume = optBool(e.value("supportsResume"));
    if (!r.supportsResume)
        r.supportsResume = r.acceptsRanges;
    r.etag = optText(e.value("etag"));
    r.lastModified = optText(e.value("lastModified"));
    const auto updated = optNumber(e.value("updatedAt"));
    // Tests for presence, not for zero, so a time of 0 sent by the host is kept.
    r.updatedAt = updated ? *updated : now;
    return r;
}

// Only keys present in the entry overwrite the record. Its identity, title, file name and `error`
// stay as they were.
DownloadRecord mergeDownloadResult(const DownloadRecord& record, const QJsonObject& e, qint64 now) {
    DownloadRecord r = record;
    const QString state = text(e.value("state"));
    // Any state but these three end states, a missing one included, becomes "downloading", whereas
    // `recordFromHostEntry` keeps unknown states and reads a missing one as "error".
    r.state = state == "ready"_L1 || state == "error"_L1 || state == "canceled"_L1 ? state : u"downloading"_s;
    if (const auto v = optText(e.value("localPath")))
        r.localPath = v;
    if (const auto v = optText(e.value("localUri")))
        r.localUri = v;
    if (const auto v = optNumber(e.value("bytesDownloaded")))
        r.bytesDownloaded = v;
    if (const auto v = optNumber(e.value("bytesTotal")))
        r.bytesTotal = v;
    if (const auto v = optBool(e.value("acceptsRanges"))) {
        // The range answer decides both flags; a "supportsResume" key in the entry is not read
        // here.
        r.acceptsRanges = v;
        r.supportsResume = v;
    }
    if (const auto v = optText(e.value("etag")))
        r.etag = v;
    if (const auto v = optText(e.value("lastModified")))
        r.lastModified = v;
    r.updatedAt = optNumber(e.value("updatedAt")).value_or(now);
    return r;
}

// Units are decimal and negatives count as 0. Gigabytes are rounded to one place (1,540,000,000
// gives "1.5 GB"); smaller units are cut off, so 1,999,999 gives "1 MB".
QString formatBytes(qint64 bytes) {
    const double b = double(std::max<qint64>(0, bytes));
    if (b >= 1e9)
        return u"%1 GB"_s.arg(b / 1e9, 0, 'f', 1);
    if (b >= 1e6)
        return u"%1 MB"_s.arg(qint64(b / 1e6));
    if (b >= 1e3)
        return u"%1 KB"_s.arg(qint64(b / 1e3));
    return u"%1 B"_s.arg(qint64(b));
}

// `startTask` passes `needed` without the reserve, so the text can say 600 MB needed with 650 MB
// free.
QString diskFullNotice(qint64 needed, qint64 free) {
    return u"Not enough free space for this download: it needs %1, the disk has %2 free."_s.arg(
        formatBytes(needed), formatBytes(free));
}

} // namespace downloads
} // namespace kelora
