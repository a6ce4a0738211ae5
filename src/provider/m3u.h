#pragma once

#include "catalog_types.h"
#include "host/stream_headers.h"
#include "platform/result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// Extended M3U playlists: download, parse, and the catalogue/probe built from them. Every entry
// is a live channel. Nothing here logs.

namespace m3u_text {
// .arg(status)
inline const QString httpStatus = u"M3U playlist returned HTTP %1. Check the URL and try again."_s;
inline const QString timedOut = u"M3U playlist request timed out. Check the URL and try again."_s;
inline const QString unreachable = u"Cannot reach M3U playlist URL. Check the URL and try again."_s;
inline const QString noChannels = u"Invalid M3U playlist: no channels found."_s;
} // namespace m3u_text

// What few entries carry beside their address: the headers they ask for (from #EXTVLCOPT lines and
// the URL's suffix, which `url` is without), catch-up and guide shift.
struct M3uEntryOptions {
    StreamHeaders headers;
    double tvg_shift = 0; // hours the channel's guide is moved by
    // Catch-up of the entry: null `catchup` without any; the type as written, lower case.
    QString catchup;
    int catchup_days = 0;
    QString catchup_source;
    bool operator==(const M3uEntryOptions&) const = default;
};

// One kept channel entry. An empty stream_icon or epg_channel_id means the field is absent.
struct M3uEntry {
    int stream_id = 0; // 1, 2, ... in file order, no gaps
    QString name;
    QString url; // resolved against the playlist URL
    QString category_name;
    QString stream_icon;
    QString epg_channel_id;
    std::shared_ptr<const M3uEntryOptions> extras; // null for the many entries without any

    const M3uEntryOptions& options() const {
        static const M3uEntryOptions none;
        return extras ? *extras : none;
    }
};

struct M3uCategory {
    QString category_name;
    int count = 0;
};

struct M3uParseResult {
    QList<M3uEntry> entries;       // file order
    QList<M3uCategory> categories; // locale order of the names
    QString guideUrl;              // named by the header line, else empty
};

struct M3uProbeResult {
    int channels = 0;
    std::optional<int> categories; // none when zero
    QString guideUrl;
};

// The playlist's bytes, with the program's own client (not the host fetch, not the proxy). The
// time-out covers the whole download.
QCoro::Task<Result<QByteArray>> fetchM3uText(QString url, int timeoutMs = 60000);

// One pass over the raw UTF-8 bytes; relative entry URLs resolve against `playlistUrl`. Never fails.
M3uParseResult parseM3u(const QByteArray& text, const QString& playlistUrl);
// The same with the playlist cut into up to `parts` stretches whatever its size, as big playlists
// are; the result is always the one pass's.
M3uParseResult parseM3uInParts(const QByteArray& text, const QString& playlistUrl, int parts);

// What the probe reports of playlist bytes: the same scan as parseM3u, without building the
// entries' texts or resolving their URLs.
M3uProbeResult m3uCount(const QByteArray& text);

// The value of `name="..."` (else `name='...'`) anywhere in an information line, or empty text.
QString m3uAttribute(QStringView line, QStringView name);

// Categories {category_id = category_name} and raw live items {num, name, stream_type, stream_id,
// stream_icon, epg_channel_id, category_id, url} of a parse result.
CatalogSection m3uCatalogSection(const M3uParseResult& parsed);

// Download, parse (off the caller's thread) and build the live section. Progress: categories 0,
// categories 1, live 0, live 1, done 1. No entries fails with m3u_text::noChannels.
QCoro::Task<Result<ProviderCatalog>> m3uFetchCatalog(QString url, ProgressFn progress = {});

// Download and parse; the number of channels and of categories.
QCoro::Task<Result<M3uProbeResult>> m3uProbe(QString url);

} // namespace kelora
