/*
 * Recognises HLS addresses and lists the variants of a master playlist. Each stream line is split
 * into attributes and held until the next line that is not a tag supplies its address. A playlist
 * without stream lines gives an empty list.
 */
#include "hls_variants.h"

#include <QByteArrayList>

namespace kelora {

bool isHlsUrl(const QString& url) {
    // Matches anywhere in the address, query included, and in any case.
    const QString lower = url.toLower();
    return lower.contains(QLatin1String(".m3u8")) || lower.contains(QLatin1String("mpegurl"));
}

namespace {
// NAME=value pairs; values may be quoted and then hold commas.
QList<QPair<QByteArray, QByteArray>> attributes(const QByteArray& list) {
    QList<QPair<QByteArray, QByteArray>> out;
    int i = 0;
    while (i < list.size()) {
        const int eq = list.indexOf('=', i);
        if (eq < 0)
            break;
        const QByteArray name = list.mid(i, eq - i).trimmed();
        int j = eq + 1;
        QByteArray value;
        if (j < list.size() && list.at(j) == '"') {
            const int close = list.indexOf('"', j + 1);
            const int end = close < 0 ? list.size() : close;
            value = list.mid(j + 1, end - j - 1);
            // The comma is sought from the closing quote on, so "avc1,mp4a" stays one value.
            // Without a closing quote the value runs to the end and the loop stops.
            j = list.indexOf(',', end);
        } else {
            const int comma = list.indexOf(',', j);
            value = list.mid(j, (comma < 0 ? list.size() : comma) - j).trimmed();
            j = comma;
        }
        out.append({name, value});
        if (j < 0)
            break;
        i = j + 1;
    }
    return out;
}
} // namespace

QList<HlsVariant> parseHlsVariants(const QByteArray& playlist) {
    QList<HlsVariant> out;
    if (!playlist.trimmed().startsWith("#EXTM3U"))
        return out;
    std::optional<HlsVariant> pending;
    for (QByteArray line : playlist.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith("#EXT-X-STREAM-INF:")) {
            HlsVariant v;
            // 18 is the length of the tag with its colon.
            for (const auto& [name, value] : attributes(line.mid(18))) {
                if (name == "BANDWIDTH") {
                    v.bandwidth = value.toLongLong();
                } else if (name == "RESOLUTION") {
                    const int x = value.toLower().indexOf('x');
                    // For 1920x1080 the x is at 4, giving 1920 and 1080; without a width both
                    // sizes keep their defaults.
                    if (x > 0) {
                        v.width = value.left(x).toInt();
                        v.height = value.mid(x + 1).toInt();
                    }
                } else if (name == "CODECS") {
                    v.codecs = QString::fromUtf8(value);
                }
            }
            // A second stream line before any address replaces the first.
            pending = v;
        } else if (!line.startsWith('#') && pending) {
            // The address is kept as written, not resolved against the playlist's own.
            pending->uri = QString::fromUtf8(line);
            out.append(*pending);
            pending.reset();
        }
    }
    return out;
}

} // namespace kelora
