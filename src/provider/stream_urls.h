#pragma once

#include "provider_record.h"
#include "transport.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kelora {

// Playback URLs of live channels, movies and episodes. Each builder has a form that takes the
// proxy configuration (for callers that already read it, and for tests) and one that reads it.
// The Xtream server base is the stored `url` without trailing slashes and nothing else.

struct MovieRef {
    QString movieId; // the stream id as text
    QString url;     // own URL of an M3U movie
    QString containerExtension;

    // A movie's Stream record: `stream_id` (text or number), `url`, `container_extension`; a
    // missing field reads as empty text.
    static MovieRef fromJson(const QJsonObject& movie);
    QJsonObject toJson() const;
};

struct EpisodeRef {
    QString id;        // the episode id as text
    QString extension; // already lower case, "mp4" by default
    QString directSource;
};

// M3U: the channel's own URL. Xtream: "{base}/live/{user}/{pass}/{id}.m3u8" with "stream_"
// removed from the channel id. Empty text when neither applies. Always through the proxy rule.
QString liveStreamUrl(const std::optional<ProviderRecord>& provider, const QString& channelId,
                      const QString& channelUrl, const std::optional<ProxyConfig>& proxy);
QCoro::Task<QString> liveStreamUrl(std::optional<ProviderRecord> provider, QString channelId,
                                   QString channelUrl);

// M3U: the movie's own URL, never proxied. Xtream: "{base}/movie/{user}/{pass}/{id}.{ext}".
QString movieStreamUrl(const std::optional<ProviderRecord>& provider, const std::optional<MovieRef>& movie,
                       const std::optional<ProxyConfig>& proxy);
QCoro::Task<QString> movieStreamUrl(std::optional<ProviderRecord> provider, std::optional<MovieRef> movie);

// M3U, or Xtream without credentials: the episode's direct source, never proxied. Xtream:
// "{base}/series/{user}/{pass}/{id}.{ext}".
QString episodeStreamUrl(const std::optional<ProviderRecord>& provider,
                         const std::optional<EpisodeRef>& episode, const std::optional<ProxyConfig>& proxy);
QCoro::Task<QString> episodeStreamUrl(std::optional<ProviderRecord> provider,
                                      std::optional<EpisodeRef> episode);

} // namespace kelora
