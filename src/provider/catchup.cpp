#include "catchup.h"

#include <QDateTime>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora::catchup {

namespace {
// Panels send these flags and counts as numbers or as text.
qint64 number(const QJsonValue& v) {
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    if (v.isString())
        return v.toString().trimmed().toLongLong();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return 0;
}
} // namespace

int archiveDays(const QJsonObject& stream) {
    if (number(stream.value(QLatin1String("tv_archive"))) != 1)
        return 0;
    return static_cast<int>(
        std::clamp<qint64>(number(stream.value(QLatin1String("tv_archive_duration"))), 0, maxDays));
}

int depthDays(const QJsonArray& streams) {
    int depth = 0;
    for (const QJsonValue& v : streams) {
        depth = std::max(depth, archiveDays(v.toObject()));
        if (depth == maxDays)
            break;
    }
    return depth;
}

bool available(const QJsonObject& stream, qint64 start, qint64 stop, qint64 now) {
    const int days = archiveDays(stream);
    return days > 0 && stop <= now && stop > start && start >= now - days * 86400LL;
}

Urls timeshiftUrls(const std::optional<ProviderRecord>& provider, const QString& streamId, qint64 start,
                   qint64 stop, const std::optional<ProxyConfig>& proxy) {
    if (!provider || !provider->isXtream() || provider->username.isEmpty() || provider->password.isEmpty() ||
        streamId.isEmpty() || stop <= start)
        return {};
    QString id = streamId;
    if (id.startsWith(QLatin1String("stream_")))
        id.remove(0, 7);
    const QString minutes = QString::number((stop - start + 59) / 60);
    const QString when = QDateTime::fromSecsSinceEpoch(start, Qt::UTC).toString(u"yyyy-MM-dd:HH-mm"_s);
    const QString base = withoutTrailingSlashes(provider->url);
    Urls urls;
    urls.primary = base + u"/timeshift/"_s + encodeUriComponent(provider->username) + u'/' +
                   encodeUriComponent(provider->password) + u'/' + minutes + u'/' + when + u'/' +
                   encodeUriComponent(id) + u".ts"_s;
    urls.fallback = base + u"/streaming/timeshift.php?"_s +
                    formEncode({{u"username"_s, provider->username},
                                {u"password"_s, provider->password},
                                {u"stream"_s, id},
                                {u"start"_s, when},
                                {u"duration"_s, minutes}});
    urls.primary = proxyStreamUrl(proxy, urls.primary);
    urls.fallback = proxyStreamUrl(proxy, urls.fallback);
    return urls;
}

} // namespace kelora::catchup
