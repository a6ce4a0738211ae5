#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace kelora {

class Settings;

// The recently watched channels per provider, newest first, at most ten each and no channel
// twice, in the settings' channelHistory: one JSON object from provider id to its entries
// ({playlistId, channelId, name, number, streamIcon, lastPlayedAt}). A missing or unreadable entry
// reads as empty; a failed write is ignored. Without settings nothing is kept.
class ChannelHistory {
public:
    static constexpr int limit = 10;

    explicit ChannelHistory(Settings* settings) : m_settings(settings) {}

    QVariantList read(const QString& playlistId) const;
    // `channel`: {id (the channel key), name, number, streamIcon}. Returns the provider's new list.
    QVariantList record(const QString& playlistId, const QVariantMap& channel,
                        const QDateTime& now = QDateTime::currentDateTimeUtc());
    void clear(const QString& playlistId);

private:
    QJsonObject load() const;
    void save(const QJsonObject& all);

    Settings* m_settings;
};

} // namespace kelora
