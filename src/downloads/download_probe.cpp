/*
 * Finds out whether a URL can be downloaded as one file, how large it is and whether it honours
 * ranges. probeDownload checks the address and sends HEAD, then falls back to a one-byte GET when
 * HEAD fails or yields no usable length; analyseHeaders turns either reply into the result. A
 * refused or unsuitable URL is still an ok Result, with supported false and a reason. A failed
 * Result means that the client could not start or that the GET broke down.
 */
#include "download_probe.h"

#include "download_url.h"
#include "host/http_status.h"
#include "host/stream_headers.h"

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
constexpr int probeTimeoutMs = 8000;
// Doubles as a marker: probeDownload compares the reason with this text to decide whether the GET
// is worth sending.
const QString missingLength = u"Missing content length"_s;

QJsonValue orNull(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
} // namespace

const QStringList DownloadProbeResult::keyOrder = {"supported",     "reason", "contentLength", "contentType",
                                                   "acceptsRanges", "etag",   "lastModified"};

QJsonObject DownloadProbeResult::toJson() const {
    return QJsonObject{
        {"supported", supported},
        {"reason", orNull(reason)},
        {"contentLength", contentLength ? QJsonValue(static_cast<qint64>(*contentLength)) : QJsonValue()},
        {"contentType", orNull(contentType)},
        {"acceptsRanges", acceptsRanges},
        {"etag", orNull(etag)},
        {"lastModified", orNull(lastModified)},
    };
}

DownloadProbeResult DownloadProbeResult::unsupported(const QString& reason) {
    DownloadProbeResult r;
    r.reason = reason;
    return r;
}

// The digit test also rejects what is left of "++5". Twenty digits is the length of the largest
// value, 18446744073709551615; a larger 20-digit number passes the length test and is caught by
// ok.
std::optional<quint64> parseHeaderU64(const QByteArray& text) {
    QByteArray digits = text;
    if (digits.startsWith('+'))
        digits = digits.mid(1);
    if (digits.isEmpty() || digits.size() > 20)
        return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const quint64 v = digits.toULongLong(&ok);
    return ok ? std::optional<quint64>(v) : std::nullopt;
}

DownloadProbeResult analyseHeaders(const QString& url, int status, const HttpHeaders& headers) {
    DownloadProbeResult r;
    r.contentType = headers.text("content-type");

    std::optional<quint64> rangeTotal;
    if (const auto cr = headers.text("content-range")) {
        const qsizetype slash = cr->lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            rangeTotal = parseHeaderU64(cr->mid(slash + 1).toLatin1());
    }
    std::optional<quint64> length;
    if (const auto cl = headers.text("content-length"))
        length = parseHeaderU64(cl->toLatin1());
    // On a 206, Content-Length covers just the part sent, so the total after the slash wins:
    // "bytes 0-0/5000" with length 1 gives 5000. On other statuses Content-Length comes first.
    r.contentLength = status == 206 ? (rangeTotal ? rangeTotal : length) : (length ? length : rangeTotal);

    // A header that is present decides even on a 206, so "none" gives false. Without one, a 206
    // itself shows that the server answered a range.
    if (const auto ar = headers.text("accept-ranges"))
        r.acceptsRanges = ar->compare(QLatin1String("bytes"), Qt::CaseInsensitive) == 0;
    else
        r.acceptsRanges = status == 206;

    r.etag = headers.text("etag");
    r.lastModified = headers.text("last-modified");

    const bool playlist = url.toLower().contains(QLatin1String(".m3u8")) ||
                          (r.contentType && r.contentType->toLower().contains(QLatin1String("mpegurl")));
    // Tested before the length, since a playlist has a length of its own but only refers to the
    // media.
    if (playlist) {
        r.reason = u"HLS playlist URLs are not downloadable"_s;
    } else if (r.contentLength && *r.contentLength > 0) {
        r.supported = true;
    } else {
        r.reason = missingLength;
    }
    return r;
}

Result<DownloadProbeResult> probeDownload(const QString& entryUrl) {
    // The headers an entry asks for go with every request; the address is what gets checked.
    const SplitStreamUrl address = splitStreamUrl(entryUrl);
    const QString& url = address.url;
    if (const Status allowed = validateDownloadUrl(url); !allowed)
        return Result<DownloadProbeResult>::ok(DownloadProbeResult::unsupported(allowed.error()));
    if (const Status ready = HttpClient::init(); !ready)
        return Result<DownloadProbeResult>::fail(u"Failed to build HTTP client: "_s + ready.error());

    HttpRequest head;
    head.url = url;
    head.method = "HEAD";
    head.headers = streamRequestHeaders(address.headers);
    head.timeoutMs = probeTimeoutMs;
    head.redirectCheck = validateDownloadUrl;
    head.outsideAddressesOnly = true;
    const HttpResponse headReply = HttpClient::perform(head);
    if (headReply.refused)
        return Result<DownloadProbeResult>::ok(DownloadProbeResult::unsupported(*headReply.refused));
    if (headReply.ok && isSuccess(headReply.status)) {
        DownloadProbeResult r = analyseHeaders(url, headReply.status, headReply.headers);
        // Any verdict but a missing length is final, so a playlist found by HEAD costs no second
        // request.
        if (r.supported || r.reason != missingLength)
            return Result<DownloadProbeResult>::ok(r);
    }

    HttpRequest ranged;
    ranged.url = url;
    ranged.headers = streamRequestHeaders(address.headers);
    // Asks for the first byte alone; a server that honours ranges answers with a Content-Range
    // that can carry the total.
    ranged.headers.append({QByteArray("Range"), QByteArray("bytes=0-0")});
    ranged.timeoutMs = probeTimeoutMs;
    ranged.onBody = [](const char*, size_t) { return false; }; // headers are all we need
    ranged.redirectCheck = validateDownloadUrl;
    ranged.outsideAddressesOnly = true;
    const HttpResponse reply = HttpClient::perform(ranged);
    if (reply.refused)
        return Result<DownloadProbeResult>::ok(DownloadProbeResult::unsupported(*reply.refused));
    // Stopping at the first body bytes makes the reply canceled instead of ok. Once the headers
    // are in, that is the expected outcome here.
    if (!reply.ok && !(reply.canceled && reply.headersDone))
        return Result<DownloadProbeResult>::fail(u"Failed to probe download URL: "_s + reply.error);
    if (isSuccess(reply.status))
        return Result<DownloadProbeResult>::ok(analyseHeaders(url, reply.status, reply.headers));
    return Result<DownloadProbeResult>::ok(
        DownloadProbeResult::unsupported(u"HTTP "_s + httpStatusText(reply.status)));
}

} // namespace kelora
