/*
 * Converts a provider record to and from a JSON object. Writing emits the same keys whatever is
 * set, and reading turns null or a value of another JSON type back into an empty optional. The two
 * directions are separate lists that must name the same keys, since a field added to only one is
 * lost on a round trip.
 */
#include "provider_meta.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
QJsonValue orNull(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
QJsonValue orNull(const std::optional<qint64>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

// Only a JSON string counts: "" stays a set but empty text, while a number such as 5 reads as
// unset.
std::optional<QString> textField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<qint64> countField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A fraction has no exact integer form, so toInteger falls back to the truncated value: 12.5
    // reads as 12.
    return v.isDouble() ? std::optional<qint64>(v.toInteger(qint64(v.toDouble()))) : std::nullopt;
}
} // namespace

// The password is included, so whoever stores the result in the catalogue database has to take
// that key out first.
QJsonObject ProviderMeta::toJson() const {
    return QJsonObject{
        {u"id"_s, id},
        {u"name"_s, name},
        {u"url"_s, url},
        {u"type"_s, type ? toText(*type) : QString()},
        {u"enabled"_s, enabled},
        {u"username"_s, orNull(username)},
        {u"password"_s, orNull(password)},
        {u"expires"_s, orNull(expires)},
        {u"epg_url"_s, orNull(epg_url)},
        {u"playlist_epg_url"_s, orNull(playlist_epg_url)},
        {u"last_fetched_at"_s, orNull(last_fetched_at)},
        {u"local_version"_s, orNull(local_version)},
        {u"epg_last_fetched_at"_s, orNull(epg_last_fetched_at)},
        {u"live_count"_s, orNull(live_count)},
        {u"vod_count"_s, orNull(vod_count)},
        {u"series_count"_s, orNull(series_count)},
    };
}

ProviderMeta ProviderMeta::fromJson(const QJsonObject& o) {
    ProviderMeta m;
    m.id = o.value(QLatin1String("id")).toString();
    m.name = o.value(QLatin1String("name")).toString();
    m.url = o.value(QLatin1String("url")).toString();
    m.type = kinds::providerTypeFromText(o.value(QLatin1String("type")).toString());
    // Anything but a JSON boolean takes the default too, so a stored 0 reads as enabled.
    m.enabled = o.value(QLatin1String("enabled")).toBool(true);
    m.username = textField(o, "username");
    m.password = textField(o, "password");
    m.expires = textField(o, "expires");
    m.epg_url = textField(o, "epg_url");
    m.playlist_epg_url = textField(o, "playlist_epg_url");
    m.last_fetched_at = textField(o, "last_fetched_at");
    m.local_version = textField(o, "local_version");
    m.epg_last_fetched_at = textField(o, "epg_last_fetched_at");
    m.live_count = countField(o, "live_count");
    m.vod_count = countField(o, "vod_count");
    m.series_count = countField(o, "series_count");
    return m;
}

} // namespace kelora
