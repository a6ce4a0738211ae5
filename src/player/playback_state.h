#pragma once

#include "platform/kinds.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kelora {

class Settings;

// Where a movie or series stopped, on this device only.
struct PlaybackRecord {
    QString playlistId;
    std::optional<ContentType> type; // Vod or Series; none for a type this program does not know
    QString itemId;
    QString title;
    std::optional<QString> thumbnail;
    std::optional<QString> childId; // series: the episode played last
    std::optional<QString> childTitle;
    std::optional<double> season;
    std::optional<double> episode;
    std::optional<qint64> positionSeconds;
    std::optional<qint64> durationSeconds;
    QString lastPlayedAt; // ISO 8601 UTC
    // The last save found the item (for a series, the `childId` episode) played to its end.
    bool finished = false;
    // Series: the episodes played to their end, oldest first.
    QStringList watchedIds;

    static PlaybackRecord fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// What a start of playback records; absent fields keep what the record already holds.
struct PlaybackStart {
    QString playlistId;
    ContentType type = ContentType::Vod;
    QString itemId;
    QString title;
    std::optional<QString> thumbnail;
    std::optional<QString> childId;
    std::optional<QString> childTitle;
    std::optional<double> season;
    std::optional<double> episode;
};

// The settings' playbackState: one JSON object of records keyed by "{playlistId}:{type}:{itemId}".
// Unreadable text reads as empty; a failed write is logged and the caller still gets the updated
// record.
class PlaybackStateStore {
public:
    static constexpr double minimumPosition = 10;
    static constexpr double finishingTail = 60;
    static constexpr double finishedRatio = 0.9;
    // The watched episodes a series keeps.
    static constexpr int maxWatchedIds = 2000;

    explicit PlaybackStateStore(Settings& settings);

    // Barely started and (nearly) finished positions are not kept.
    static bool isPositionRetained(double position, std::optional<double> duration);

    PlaybackRecord markPlaybackStarted(const PlaybackStart& start);
    std::optional<PlaybackRecord> savePlaybackPosition(const QString& playlistId, ContentType type,
                                                       const QString& itemId, double position,
                                                       std::optional<double> duration = std::nullopt,
                                                       std::optional<QString> childId = std::nullopt);
    std::optional<PlaybackRecord> getPlaybackState(const QString& playlistId, ContentType type,
                                                   const QString& itemId) const;
    // Newest first.
    QList<PlaybackRecord> listRecentPlayback(const QString& playlistId, ContentType type) const;
    QSet<QString> recentPlaybackIds(const QString& playlistId, ContentType type) const;

    static QString recordKey(const QString& playlistId, ContentType type, const QString& itemId);
    // For tests: the "now" stamped into records.
    void setClock(std::function<QString()> now) { m_now = std::move(now); }

private:
    QJsonObject read() const;
    void write(const QJsonObject& all);

    Settings& m_settings;
    std::function<QString()> m_now;
};

} // namespace kelora
