#include "provider_meta.h"

#include <QJsonValue>

namespace kelora {

namespace {
QJsonValue orNull(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
QJsonValue orNull(const std::optional<qint64>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

std::optional<QString> textField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<qint64> countField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? std::optional<qint64>(v.toInteger(qint64(v.toDouble()))) : std::nullopt;
}
} // namespace

QJsonObject ProviderMeta::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("url"), url},
        {QStringLiteral("type"), type ? toText(*type) : QString()},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("username"), orNull(username)},
        {QStringLiteral("password"), orNull(password)},
        {QStringLiteral("expires"), orNull(expires)},
        {QStringLiteral("epg_url"), orNull(epg_url)},
        {QStringLiteral("last_fetched_at"), orNull(last_fetched_at)},
        {QStringLiteral("local_version"), orNull(local_version)},
        {QStringLiteral("epg_last_fetched_at"), orNull(epg_last_fetched_at)},
        {QStringLiteral("live_count"), orNull(live_count)},
        {QStringLiteral("vod_count"), orNull(vod_count)},
        {QStringLiteral("series_count"), orNull(series_count)},
    };
}

ProviderMeta ProviderMeta::fromJson(const QJsonObject& o) {
    ProviderMeta m;
    m.id = o.value(QLatin1String("id")).toString();
    m.name = o.value(QLatin1String("name")).toString();
    m.url = o.value(QLatin1String("url")).toString();
    m.type = kinds::providerTypeFromText(o.value(QLatin1String("type")).toString());
    m.enabled = o.value(QLatin1String("enabled")).toBool(true);
    m.username = textField(o, "username");
    m.password = textField(o, "password");
    m.expires = textField(o, "expires");
    m.epg_url = textField(o, "epg_url");
    m.last_fetched_at = textField(o, "last_fetched_at");
    m.local_version = textField(o, "local_version");
    m.epg_last_fetched_at = textField(o, "epg_last_fetched_at");
    m.live_count = countField(o, "live_count");
    m.vod_count = countField(o, "vod_count");
    m.series_count = countField(o, "series_count");
    return m;
}

} // namespace kelora
