/*
 * Turns playback records into the tiles of a row, keeping their order. A movie needs a saved
 * position; a series record gives either the episode stopped part-way or, through the caller's
 * season lookup and nextEpisode, the one that follows a finished episode. Records with nothing
 * left to play are dropped.
 */
#include "continue_watching.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora::vod {

namespace {
// A position of 30 in a duration of 120 gives 0.25, and a position past the end is held at 1. A
// missing value or a duration of zero or less gives -1, which also avoids dividing by zero.
double share(const PlaybackRecord& r) {
    if (!r.positionSeconds || !r.durationSeconds || *r.durationSeconds <= 0)
        return -1;
    return std::clamp(double(*r.positionSeconds) / double(*r.durationSeconds), 0.0, 1.0);
}

QString episodeCaption(int season, int episode, const QString& title) {
    return u"S%1 E%2 · %3"_s.arg(season).arg(episode).arg(title);
}
} // namespace

std::optional<Episode> nextEpisode(const QList<Season>& seasons, const QString& episodeId) {
    bool found = false;
    for (const Season& s : seasons)
        for (const Episode& e : s.episodes) {
            // The match is tested one step later, so the search runs on into the next season and
            // passes over empty ones. An unknown id ends like the last episode, with no result.
            if (found)
                return e;
            found = e.id == episodeId;
        }
    return std::nullopt;
}

QList<ContinueEntry> continueWatching(ContentType type, const QList<PlaybackRecord>& newestFirst,
                                      const SeasonsOf& seasonsOf) {
    QList<ContinueEntry> out;
    for (const PlaybackRecord& r : newestFirst) {
        // The limit counts tiles made, not records read, so skipped records take no place.
        if (out.size() >= maxContinueEntries)
            break;
        ContinueEntry entry{r.itemId, r.title, r.thumbnail.value_or(QString()), {}, {}, -1};
        if (type == ContentType::Vod) {
            if (!r.positionSeconds || r.finished)
                continue; // barely started, or played to the end
            entry.progress = share(r);
            out << entry;
            continue;
        }
        if (!r.childId || r.childId->isEmpty())
            continue;
        if (r.positionSeconds && !r.finished) {
            entry.episodeId = *r.childId;
            entry.caption = episodeCaption(int(r.season.value_or(0)), int(r.episode.value_or(0)),
                                           r.childTitle.value_or(QString()));
            entry.progress = share(r);
            out << entry;
            continue;
        }
        if (!r.finished)
            continue;
        const auto seasons = seasonsOf ? seasonsOf(r.itemId) : std::nullopt;
        // Without a lookup, or while it has no answer yet, the tile still appears, with an empty
        // episodeId. A known but empty list drops the record below.
        if (!seasons) {
            entry.caption = u"Next episode"_s;
            out << entry;
            continue;
        }
        const auto next = nextEpisode(*seasons, *r.childId);
        if (!next)
            continue; // the last episode is done: nothing left to continue
        entry.episodeId = next->id;
        entry.caption = episodeCaption(next->season, next->episodeNum, next->title);
        out << entry;
    }
    return out;
}

} // namespace kelora::vod
