#pragma once

#include "platform/kinds.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kelora {

// The connection details of one registered provider, as the account server's playlist record and
// the local meta record carry them. Absent or null text fields read as empty text.
struct ProviderRecord {
    QString id; // the provider id (playlistId)
    QString name;
    std::optional<ProviderType> type; // none for a type this program does not know
    QString url;                      // server or playlist address as stored (not normalised)
    QString username;                 // Xtream only
    QString password;                 // Xtream only
    QString epg_url;                  // guide URL typed by the user
    QString playlist_epg_url;         // M3U only: the guide the playlist's header names

    bool isXtream() const { return type == ProviderType::Xtream; }
    bool isM3u() const { return type == ProviderType::M3u; }

    // Reads the snake_case fields of a playlist or meta record; other members are ignored.
    static ProviderRecord fromJson(const QJsonObject& o) {
        const auto text = [&o](const char* key) {
            const QJsonValue v = o.value(QLatin1String(key));
            return v.isString() ? v.toString() : QString();
        };
        ProviderRecord r;
        r.id = text("id");
        r.name = text("name");
        r.type = kinds::providerTypeFromText(text("type"));
        r.url = text("url");
        r.username = text("username");
        r.password = text("password");
        r.epg_url = text("epg_url");
        r.playlist_epg_url = text("playlist_epg_url");
        return r;
    }
};

} // namespace kelora
