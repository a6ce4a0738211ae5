// Guides: the parallel parse agrees with the single pass whenever it settles a guide, the streaming
// reader downloads go through (fed in pieces, plain or gzip-packed) agrees with both, every programme
// kept lies in the window around `now`, and guide times read back as they were written.
#include "fuzz_check.h"
#include "provider/guide_feed.h"
#include "provider/xmltv.h"

#include <QDateTime>
#include <string>
#include <zlib.h>

using namespace kelora;

namespace {

// 2023-11-14 22:13:20 UTC: the seed guides are written around it.
constexpr qint64 now = 1700000000;

bool same(const QList<Programme>& a, const QList<Programme>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Programme &x = a[i], &y = b[i];
        if (x.channel_id != y.channel_id || x.start != y.start || x.stop != y.stop || x.title != y.title ||
            x.description != y.description || x.icon != y.icon)
            return false;
    }
    return true;
}

void checkTime(std::string_view text) {
    const auto seconds = parseXmltvTime(text);
    if (!seconds)
        return;
    // Whatever form was read, its UTC form reads back as the same instant.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    FUZZ_CHECK(utc.isValid());
    const QByteArray again = utc.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000";
    if (utc.date().year() >= 1 && utc.date().year() <= 9999)
        FUZZ_CHECK(parseXmltvTime(std::string_view(again.constData(), size_t(again.size()))) == seconds);
    FUZZ_CHECK(parseXmltvTime(QString::fromUtf8(text.data(), qsizetype(text.size()))) == seconds);
}

// The guide as a download hands it over: in pieces of `step` bytes.
std::optional<QList<Programme>> streamed(const QByteArray& bytes, size_t step) {
    QList<Programme> out;
    GuideFeed feed(now, now + 86400, qint64(1) << 30, [&out](QList<Programme>&& batch) { out += batch; });
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(step))
        if (!feed.push(bytes.constData() + at,
                       size_t(std::min<qsizetype>(qsizetype(step), bytes.size() - at))))
            return std::nullopt;
    if (!feed.finish())
        return std::nullopt;
    return out;
}

QByteArray gzipped(const QByteArray& bytes) {
    z_stream z{};
    FUZZ_CHECK(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* chars = reinterpret_cast<const char*>(data);
    checkTime(std::string_view(chars, std::min<size_t>(size, 40)));

    const auto whole = parseXmltv(chars, qsizetype(size), now);
    if (whole) {
        for (const Programme& p : whole.value()) {
            FUZZ_CHECK(p.stop >= p.start); // one that stops as it starts marks a moment
            FUZZ_CHECK(p.stop > now);
            FUZZ_CHECK(p.start <= now + 86400);
            FUZZ_CHECK(!p.title.isEmpty());
            FUZZ_CHECK(p.title == p.title.trimmed());
        }
    }
    const QByteArray bytes(chars, qsizetype(size));
    const auto plain = streamed(bytes, 1 + size % 7);
    if (!GuideFeed::isGzip(chars, size)) {
        FUZZ_CHECK(plain.has_value() == whole.isOk());
        if (plain)
            FUZZ_CHECK(same(*plain, whole.value()));
    }
    const auto packed = streamed(gzipped(bytes), 1 + size % 5);
    FUZZ_CHECK(packed.has_value() == plain.has_value() || GuideFeed::isGzip(chars, size));
    if (packed && plain)
        FUZZ_CHECK(same(*packed, *plain));

    const auto split = parseXmltvInParts(chars, qsizetype(size), now, 2 + int(size % 3));
    if (split) {
        FUZZ_CHECK(whole.isOk());
        FUZZ_CHECK(same(*split, whole.value()));
    }
    return 0;
}
