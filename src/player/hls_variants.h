#pragma once

#include <QList>
#include <QString>

namespace kelora {

// One quality level of an HLS master playlist.
struct HlsVariant {
    int width = 0; // 0 when the playlist does not say
    int height = 0;
    qint64 bandwidth = 0; // bit/s, 0 when absent
    QString codecs;       // the CODECS attribute as written ("avc1.64001f,mp4a.40.2")
    QString uri;
};

// A URL counts as HLS when, lower-cased, it contains ".m3u8" or "mpegurl".
bool isHlsUrl(const QString& url);

// The variants of a master playlist in playlist order; empty for a media playlist or other text.
QList<HlsVariant> parseHlsVariants(const QByteArray& playlist);

} // namespace kelora
