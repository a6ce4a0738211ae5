#pragma once

#include "platform/kinds.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kelora {

// One registered provider as the client keeps it: its connection details from the account server
// plus what the local catalogue knows about it. Field names follow the stored record.
struct ProviderMeta {
    QString id; // the provider id, `playlistId` in every cached record
    QString name;
    QString url;
    std::optional<ProviderType> type; // none for a type this program does not know
    bool enabled = true;
    std::optional<QString> username;
    // Never stored in the catalogue database: it lives in the credential store.
    std::optional<QString> password;
    std::optional<QString> expires;
    std::optional<QString> epg_url;
    std::optional<QString> playlist_epg_url;    // the guide an M3U playlist names in its header
    std::optional<QString> last_fetched_at;     // ISO-8601 UTC
    std::optional<QString> local_version;       // the fetched types' catalogue versions, joined
    std::optional<QString> epg_last_fetched_at; // ISO-8601 UTC
    std::optional<qint64> live_count;
    std::optional<qint64> vod_count;
    std::optional<qint64> series_count;

    // Every field, null where unset (an unknown type as "").
    QJsonObject toJson() const;
    // Missing or mistyped fields read as unset (`enabled` as true).
    static ProviderMeta fromJson(const QJsonObject& object);

    bool operator==(const ProviderMeta&) const = default;
};

} // namespace kelora
