#pragma once

#include "provider_record.h"
#include "transport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// Catch-up: Xtream panels keep the recent past of channels with `tv_archive` 1 for
// `tv_archive_duration` days and play any programme of it again through their timeshift routes.
namespace kelora::catchup {

inline constexpr int maxDays = 7;

// Days of archive a live Stream record offers (0 without `tv_archive` 1), at most maxDays.
int archiveDays(const QJsonObject& stream);
// The deepest archive among a provider's live streams, at most maxDays.
int depthDays(const QJsonArray& streams);
// A programme of that stream can be played again: it has ended and began within the archive.
bool available(const QJsonObject& stream, qint64 start, qint64 stop, qint64 now);

// The two timeshift addresses of a programme (start and stop in seconds since the epoch):
// "{base}/timeshift/{user}/{pass}/{minutes}/{YYYY-MM-DD:HH-MM}/{id}.ts" and the fall-back
// "{base}/streaming/timeshift.php?username=..&password=..&stream={id}&start=..&duration={minutes}".
// The start is written in UTC; the length is rounded up to whole minutes. Both carry the
// credentials: pass them through the redaction helper before logging. Empty for a provider that
// is not an Xtream one with credentials.
struct Urls {
    QString primary;
    QString fallback;
};
Urls timeshiftUrls(const std::optional<ProviderRecord>& provider, const QString& streamId, qint64 start,
                   qint64 stop, const std::optional<ProxyConfig>& proxy = std::nullopt);

// An M3U channel's archive address of a programme, from its Stream record's `catchup` type
// ("default", "append", "shift", "flussonic"/"fs", "xc"), `catchup_source` template and `url`
// (whose header suffix stays on the result). Template placeholders, in ${name} or {name} form:
// start/utc, end/utcend, duration, timestamp/now/lutc, offset (seconds back from now), each
// optionally ":N" to divide (duration, offset) or ":Y-m-d H:M:S"-style to format (times), and
// Y m d H M S of the start; all in UTC. Empty when the record holds no usable catch-up.
QString m3uArchiveUrl(const QJsonObject& stream, qint64 start, qint64 stop, qint64 now);

// The template with its placeholders filled in (see m3uArchiveUrl).
QString fillArchiveTemplate(const QString& text, qint64 start, qint64 stop, qint64 now);

} // namespace kelora::catchup
