#pragma once

#include "player/playback_state.h"
#include "vod_items.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kelora::vod {

// One tile of the "Continue watching" row: a movie stopped part-way, or for a series the episode
// stopped part-way or the one after the last finished.
struct ContinueEntry {
    QString itemId;
    QString title;
    QString poster;
    QString episodeId;    // series: the episode Enter plays; empty while the episodes are not known
    QString caption;      // series: "S1 E3 · Title" or "Next episode"
    double progress = -1; // share watched (0 to 1); -1 when not started or unknown
};

inline constexpr int maxContinueEntries = 20;

// The seasons of a series when known; none while they still have to be read (an empty list when
// they cannot be).
using SeasonsOf = std::function<std::optional<QList<Season>>(const QString& seriesId)>;

// The row from the playback records of one provider and type, newest first: started and not
// finished items only.
QList<ContinueEntry> continueWatching(ContentType type, const QList<PlaybackRecord>& newestFirst,
                                      const SeasonsOf& seasonsOf);

// The episode after `episodeId` in season and episode order; none after the last.
std::optional<Episode> nextEpisode(const QList<Season>& seasons, const QString& episodeId);

} // namespace kelora::vod
