#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace kelora {

class SettingsStore;

// Where a movie or series stopped, on this device only.
struct PlaybackRecord {
    QString playlistId;
    QString type; // "vod" or "series"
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

    static PlaybackRecord fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// What a start of playback records; absent fields keep what the record already holds.
struct PlaybackStart {
    QString playlistId;
    QString type;
    QString itemId;
    QString title;
    std::optional<QString> thumbnail;
    std::optional<QString> childId;
    std::optional<QString> childTitle;
    std::optional<double> season;
    std::optional<double> episode;
};

// The settings-store entry "kelora_playback_state": one JSON object of records keyed by
// "{playlistId}:{type}:{itemId}". Unreadable text reads as empty; a failed write is logged and the
// caller still gets the updated record.
class PlaybackStateStore {
public:
    static constexpr const char* key = "kelora_playback_state";
    static constexpr double minimumPosition = 10;
    static constexpr double finishingTail = 60;
    static constexpr double finishedRatio = 0.9;

    explicit PlaybackStateStore(SettingsStore& settings);

    // Barely started and (nearly) finished positions are not kept.
    static bool isPositionRetained(double position, std::optional<double> duration);

    PlaybackRecord markPlaybackStarted(const PlaybackStart& start);
    std::optional<PlaybackRecord> savePlaybackPosition(const QString& playlistId, const QString& type,
                                                       const QString& itemId, double position,
                                                       std::optional<double> duration = std::nullopt,
                                                       std::optional<QString> childId = std::nullopt);
    std::optional<PlaybackRecord> getPlaybackState(const QString& playlistId, const QString& type,
                                                   const QString& itemId) const;
    // Newest first.
    QList<PlaybackRecord> listRecentPlayback(const QString& playlistId, const QString& type) const;
    QSet<QString> recentPlaybackIds(const QString& playlistId, const QString& type) const;

    static QString recordKey(const QString& playlistId, const QString& type, const QString& itemId);
    // For tests: the "now" stamped into records.
    void setClock(std::function<QString()> now) { m_now = std::move(now); }

private:
    QJsonObject read() const;
    void write(const QJsonObject& all);

    SettingsStore& m_settings;
    std::function<QString()> m_now;
};

} // namespace kelora
