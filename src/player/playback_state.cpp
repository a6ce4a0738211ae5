/*
 * Keeps one JSON record per movie or series inside a single settings object. Each change reads
 * that whole object, alters one entry and writes the whole object back, so changes must not
 * overlap or the later write drops the earlier one. markPlaybackStarted() creates or refreshes an
 * entry; savePlaybackPosition() only updates one that exists, so a start has to come first.
 * Queries convert the stored JSON to PlaybackRecord, while the two changing methods edit the JSON
 * itself.
 */
#include "playback_state.h"

#include "platform/diagnostics.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// A value of another JSON type reads like a missing key, so an edited file cannot put a converted
// number into a text field.
std::optional<QString> optText(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
std::optional<double> optNumber(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}
// Whole seconds of a stored number. The settings file is the user's to edit: a number no position
// can have (1e300, NaN) reads as absent instead of overflowing the conversion.
std::optional<qint64> optSeconds(const QJsonObject& o, const char* name) {
    const auto v = optNumber(o, name);
    // The bound lies just under 2^63 (about 9.223e18), the first value qint64 cannot hold; casting
    // a double beyond its range is undefined behaviour. The cast below cuts the fraction: 90.7
    // gives 90.
    if (!v || !std::isfinite(*v) || std::fabs(*v) >= 9.2e18)
        return std::nullopt;
    return qint64(*v);
}
// An empty optional removes the key instead of writing null, so absent fields come back as absent.
template <typename T> void put(QJsonObject& o, const char* name, const std::optional<T>& v) {
    if (v)
        o.insert(QLatin1String(name), *v);
    else
        o.remove(QLatin1String(name));
}
} // namespace

PlaybackRecord PlaybackRecord::fromJson(const QJsonObject& o) {
    PlaybackRecord r;
    r.playlistId = optText(o, "playlistId").value_or(QString());
    r.type = kinds::contentTypeFromText(optText(o, "type").value_or(QString()));
    r.itemId = optText(o, "itemId").value_or(QString());
    r.title = optText(o, "title").value_or(QString());
    r.thumbnail = optText(o, "thumbnail");
    r.childId = optText(o, "childId");
    r.childTitle = optText(o, "childTitle");
    r.season = optNumber(o, "season");
    r.episode = optNumber(o, "episode");
    r.positionSeconds = optSeconds(o, "positionSeconds");
    r.durationSeconds = optSeconds(o, "durationSeconds");
    r.lastPlayedAt = optText(o, "lastPlayedAt").value_or(QString());
    r.finished = o.value("finished"_L1).toBool();
    for (const QJsonValue& v : o.value("watchedIds"_L1).toArray())
        if (v.isString())
            r.watchedIds << v.toString();
    return r;
}

QJsonObject PlaybackRecord::toJson() const {
    QJsonObject o{{"playlistId", playlistId},
                  {"type", type ? toText(*type) : QString()},
                  {"itemId", itemId},
                  {"title", title},
                  {"lastPlayedAt", lastPlayedAt}};
    put(o, "thumbnail", thumbnail);
    put(o, "childId", childId);
    put(o, "childTitle", childTitle);
    put(o, "season", season);
    put(o, "episode", episode);
    put(o, "positionSeconds", positionSeconds);
    put(o, "durationSeconds", durationSeconds);
    // Written only when they say something; fromJson() reads a missing key as false or as an empty
    // list.
    if (finished)
        o.insert("finished", true);
    if (!watchedIds.isEmpty())
        o.insert("watchedIds", QJsonArray::fromStringList(watchedIds));
    return o;
}

// The store keeps a reference, so the settings must outlive it. A replacement clock should give
// the same text format: listRecentPlayback() parses it to recognise times still to come.
PlaybackStateStore::PlaybackStateStore(Settings& settings)
    : m_settings(settings),
      m_now([] { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }) {}

// Without a usable duration, everything from 10 s on is kept. Otherwise the end begins at
// whichever limit comes first: at 3240 s of 3600 by the ratio, at 240 s of 300 by the tail. An
// item of 70 s or less therefore never keeps a position. NaN needs the explicit test, since it
// would pass the comparison with the minimum.
bool PlaybackStateStore::isPositionRetained(double p, std::optional<double> d) {
    if (!std::isfinite(p) || p < minimumPosition)
        return false;
    if (!d || !std::isfinite(*d) || *d <= 0)
        return true;
    return !(*d - p <= finishingTail || p / *d >= finishedRatio);
}

// The type is part of the key so that a movie and a series sharing an item id keep separate
// records.
QString PlaybackStateStore::recordKey(const QString& playlistId, ContentType type, const QString& itemId) {
    return playlistId + QLatin1Char(':') + toText(type) + QLatin1Char(':') + itemId;
}

QJsonObject PlaybackStateStore::read() const {
    return m_settings.playbackState();
}

void PlaybackStateStore::write(const QJsonObject& all) {
    if (const Status saved = m_settings.setPlaybackState(all); !saved)
        diag::warn(u"playback-state"_s, u"failed to save playback state: "_s + saved.error());
}

PlaybackRecord PlaybackStateStore::markPlaybackStarted(const PlaybackStart& s) {
    QJsonObject all = read();
    const QString k = recordKey(s.playlistId, s.type, s.itemId);
    // A missing or non-object entry gives an empty object, which the inserts below fill as a new
    // record. Working on the stored JSON preserves whatever this start does not mention,
    // watchedIds included.
    QJsonObject rec = all.value(k).toObject();
    // A saved position belongs to the episode it was saved in; another episode starts afresh.
    if (s.childId && rec.value("childId").toString() != *s.childId) {
        // With 600 s saved in "e1", starting "e2" clears the position, while starting "e1" again
        // or giving no childId keeps it.
        rec.remove("positionSeconds");
        rec.remove("durationSeconds");
        rec.remove("finished");
    }
    rec.insert("playlistId", s.playlistId);
    rec.insert("type", toText(s.type));
    rec.insert("itemId", s.itemId);
    rec.insert("title", s.title);
    const auto given = [&rec](const char* name, const auto& v) {
        if (v)
            rec.insert(QLatin1String(name), *v);
    };
    given("thumbnail", s.thumbnail);
    given("childId", s.childId);
    given("childTitle", s.childTitle);
    given("season", s.season);
    given("episode", s.episode);
    rec.insert("lastPlayedAt", m_now());
    all.insert(k, rec);
    write(all);
    return PlaybackRecord::fromJson(rec);
}

// Sorts a position into three cases. For a duration of 3600 s, 5 s clears both position and
// finished flag, 1800 s is stored, and 3300 s sets the flag and clears the position.
std::optional<PlaybackRecord> PlaybackStateStore::savePlaybackPosition(const QString& playlistId,
                                                                       ContentType type,
                                                                       const QString& itemId, double position,
                                                                       std::optional<double> duration,
                                                                       std::optional<QString> childId) {
    QJsonObject all = read();
    const QString k = recordKey(playlistId, type, itemId);
    // A save carries no title, so it cannot build a full record; without an earlier start nothing
    // is written.
    if (!all.value(k).isObject())
        return std::nullopt;
    QJsonObject rec = all.value(k).toObject();
    rec.insert("lastPlayedAt", m_now());
    // Past the start but not retained: played to the end.
    const bool finished =
        std::isfinite(position) && position >= minimumPosition && !isPositionRetained(position, duration);
    if (finished) {
        rec.insert("finished", true);
        const QString child = childId.value_or(rec.value("childId").toString());
        if (type == ContentType::Series && !child.isEmpty()) {
            QJsonArray watched = rec.value("watchedIds").toArray();
            // An episode seen again keeps its old place in the list, so watching it twice neither
            // duplicates it nor makes it newer.
            if (!watched.contains(child))
                watched.append(child);
            // Drops from the front, where the oldest ids are. The loop also shortens a stored list
            // that is already far over the limit.
            while (watched.size() > maxWatchedIds)
                watched.removeFirst();
            rec.insert("watchedIds", watched);
        }
    } else {
        rec.remove("finished");
    }
    // Reached by barely started positions as well as finished ones, so going back to the first
    // seconds also forgets the earlier position.
    if (!isPositionRetained(position, duration)) {
        rec.remove("positionSeconds");
        rec.remove("durationSeconds");
        // A series keeps its last episode, so that it reopens there, from the start.
        if (type == ContentType::Vod) {
            for (const char* f : {"childId", "childTitle", "season", "episode"})
                rec.remove(QLatin1String(f));
        }
    } else {
        // Stored in whole seconds: 125.8 becomes 125. When no finite duration is given, the one
        // from an earlier save stays.
        rec.insert("positionSeconds", std::floor(position));
        if (duration && std::isfinite(*duration))
            rec.insert("durationSeconds", std::floor(*duration));
        if (childId)
            rec.insert("childId", *childId);
    }
    all.insert(k, rec);
    write(all);
    return PlaybackRecord::fromJson(rec);
}

std::optional<PlaybackRecord> PlaybackStateStore::getPlaybackState(const QString& playlistId,
                                                                   ContentType type,
                                                                   const QString& itemId) const {
    const QJsonValue v = read().value(recordKey(playlistId, type, itemId));
    // Checked before converting, because fromJson() would turn a stray value into a blank record
    // instead of none.
    if (!v.isObject())
        return std::nullopt;
    return PlaybackRecord::fromJson(v.toObject());
}

QList<PlaybackRecord> PlaybackStateStore::listRecentPlayback(const QString& playlistId,
                                                             ContentType type) const {
    // Newest first by the time each names. A time that is no time, or one still to come (an edited
    // file, a clock that was wrong), counts as oldest: the play just recorded always leads.
    const QDateTime now = QDateTime::fromString(m_now(), Qt::ISODateWithMs);
    const auto playedAt = [&now](const QString& text) {
        const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        // At 12:00, plays from 09:00, 11:00 and 13:00 list as 11:00, 09:00, 13:00. Equality counts
        // as past, so a record stamped in this very millisecond still leads. If the clock's own
        // text does not parse, the future check is skipped.
        return t.isValid() && (!now.isValid() || t <= now) ? t.toMSecsSinceEpoch()
                                                           : std::numeric_limits<qint64>::min();
    };
    QList<std::pair<qint64, PlaybackRecord>> found;
    const QJsonObject all = read();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it->isObject())
            continue;
        PlaybackRecord r = PlaybackRecord::fromJson(it->toObject());
        // Matches the fields inside the record, not its key; a record whose type is unknown has no
        // value here and never matches. The time is read before the record is moved from, as
        // braces evaluate left to right.
        if (r.playlistId == playlistId && r.type == type)
            found.append({playedAt(r.lastPlayedAt), std::move(r)});
    }
    // Stable, so that records with equal times, including all those counted as oldest, keep the
    // order of the stored object.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<PlaybackRecord> out;
    out.reserve(found.size());
    for (auto& [when, r] : found)
        out.append(std::move(r));
    return out;
}

QSet<QString> PlaybackStateStore::recentPlaybackIds(const QString& playlistId, ContentType type) const {
    QSet<QString> ids;
    for (const PlaybackRecord& r : listRecentPlayback(playlistId, type))
        ids.insert(r.itemId);
    return ids;
}

} // namespace kelora
