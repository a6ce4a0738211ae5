#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace kelora {

class SettingsStore;

// The recently watched channels per provider, newest first, at most ten each and no channel
// twice, in the settings store as one JSON object from provider id to its entries
// ({playlistId, channelId, name, number, streamIcon, lastPlayedAt}). A missing or unreadable entry
// reads as empty; a failed write is ignored.
class ChannelHistory {
public:
    static constexpr const char* key = "kelora_live_channel_history";
    static constexpr int limit = 10;

    explicit ChannelHistory(SettingsStore* store) : m_store(store) {}

    QVariantList read(const QString& playlistId) const;
    // `channel`: {id (the channel key), name, number, streamIcon}. Returns the provider's new list.
    QVariantList record(const QString& playlistId, const QVariantMap& channel,
                        const QDateTime& now = QDateTime::currentDateTimeUtc());
    void clear(const QString& playlistId);

private:
    QJsonObject load() const;
    void save(const QJsonObject& all);

    SettingsStore* m_store;
};

} // namespace kelora
