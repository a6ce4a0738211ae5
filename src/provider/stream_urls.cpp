/*
 * Builds playback addresses from a provider record and the item to play. An M3U item plays from
 * the address it carries, an Xtream item from a path put together out of server, credentials, id
 * and extension. The plain functions do all the deciding and take the proxy configuration as an
 * argument. The coroutines call them once without a proxy and only read the configuration, then
 * call them again, when the direct address is plain http. Empty text means there is nothing to
 * play.
 */
#include "stream_urls.h"

#include <QLocale>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

// Each credential is encoded on its own, since a raw '/' in a password would read as another path
// segment. The result ends in a slash, ready for the id.
QString xtreamPath(const ProviderRecord& p, const char* kind) {
    return withoutTrailingSlashes(p.url) + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') +
           encodeUriComponent(p.username) + QLatin1Char('/') + encodeUriComponent(p.password) +
           QLatin1Char('/');
}

// A numeric id as the panel's URLs spell it. Panels send whole numbers; any other number prints in
// its shortest form instead of going through a conversion that overflows.
QString idText(const QJsonValue& id) {
    // Text ids are kept as they are; a missing or null id becomes empty text.
    if (!id.isDouble())
        return id.toString();
    const double d = id.toDouble();
    // The bound lies just below the largest qint64, about 9.22e18, so the cast is defined for
    // whatever passes. toInteger reads a stored whole number exactly, where a double would round
    // ids above 2^53.
    if (std::isfinite(d) && std::fabs(d) < 9.2e18)
        return QString::number(id.toInteger(qint64(d)));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

MovieRef MovieRef::fromJson(const QJsonObject& movie) {
    const QJsonValue id = movie.value(QLatin1String("stream_id"));
    return MovieRef{idText(id), movie.value(QLatin1String("url")).toString(),
                    movie.value(QLatin1String("container_extension")).toString()};
}

QJsonObject MovieRef::toJson() const {
    // The id is written as text even if it was read from a number; fromJson accepts both, so the
    // round trip holds.
    return QJsonObject{
        {u"stream_id"_s, movieId}, {u"url"_s, url}, {u"container_extension"_s, containerExtension}};
}

QString liveStreamUrl(const std::optional<ProviderRecord>& provider, const QString& channelId,
                      const QString& channelUrl, const std::optional<ProxyConfig>& proxy) {
    if (!provider)
        return {};
    QString url;
    if (provider->isM3u() && !channelUrl.isEmpty()) {
        url = channelUrl;
    } else if (provider->isXtream() && !provider->username.isEmpty() && !provider->password.isEmpty()) {
        QString id = channelId;
        // Seven characters is the length of "stream_": "stream_812" becomes "812", and an id
        // without the prefix stays whole.
        if (id.startsWith(QLatin1String("stream_")))
            id.remove(0, 7);
        url = xtreamPath(*provider, "live") + id + QString::fromLatin1(".m3u8");
    }
    // When neither branch applied, the empty address comes back from here unchanged.
    return proxyStreamUrl(proxy, url);
}

QString movieStreamUrl(const std::optional<ProviderRecord>& provider, const std::optional<MovieRef>& movie,
                       const std::optional<ProxyConfig>& proxy) {
    if (!provider || !movie)
        return {};
    if (provider->isM3u() && !movie->url.isEmpty())
        return movie->url;
    // Also reached by an M3U movie without an address, for which there is nothing to build.
    if (!provider->isXtream())
        return {};
    // "MKV" gives ".mkv", and a record without an extension asks for ".mp4".
    QString extension = movie->containerExtension.toLower();
    if (extension.isEmpty())
        extension = QString::fromLatin1("mp4");
    return proxyStreamUrl(proxy, xtreamPath(*provider, "movie") + encodeUriComponent(movie->movieId) +
                                     QLatin1Char('.') + extension);
}

QString episodeStreamUrl(const std::optional<ProviderRecord>& provider,
                         const std::optional<EpisodeRef>& episode, const std::optional<ProxyConfig>& proxy) {
    if (!provider || !episode)
        return {};
    if (provider->isM3u() && !episode->directSource.isEmpty())
        return episode->directSource;
    // An M3U episode without a direct source ends here too and yields empty text.
    if (!provider->isXtream() || provider->username.isEmpty() || provider->password.isEmpty())
        return episode->directSource;
    return proxyStreamUrl(proxy, xtreamPath(*provider, "series") + encodeUriComponent(episode->id) +
                                     QLatin1Char('.') + episode->extension);
}

// The arguments are taken by value because they are used again after the suspension, when a
// caller's originals may be gone.
QCoro::Task<QString> liveStreamUrl(std::optional<ProviderRecord> provider, QString channelId,
                                   QString channelUrl) {
    const QString direct = liveStreamUrl(provider, channelId, channelUrl, std::nullopt);
    // The proxy rule touches only plain http, so https and empty addresses skip reading the
    // settings and the credential store.
    if (!direct.startsWith(QLatin1String("http://")))
        co_return direct;
    const auto proxy = co_await readProxyConfig();
    co_return liveStreamUrl(provider, channelId, channelUrl, proxy);
}

QCoro::Task<QString> movieStreamUrl(std::optional<ProviderRecord> provider, std::optional<MovieRef> movie) {
    const QString direct = movieStreamUrl(provider, movie, std::nullopt);
    if (!direct.startsWith(QLatin1String("http://")))
        co_return direct;
    const auto proxy = co_await readProxyConfig();
    // Built again from the arguments instead of wrapping `direct`, so that the rule of the plain
    // form decides: an M3U movie stays unproxied even with a proxy set.
    co_return movieStreamUrl(provider, movie, proxy);
}

QCoro::Task<QString> episodeStreamUrl(std::optional<ProviderRecord> provider,
                                      std::optional<EpisodeRef> episode) {
    const QString direct = episodeStreamUrl(provider, episode, std::nullopt);
    if (!direct.startsWith(QLatin1String("http://")))
        co_return direct;
    // As with movies, an http direct source gets this far but comes back unproxied from the second
    // call.
    const auto proxy = co_await readProxyConfig();
    co_return episodeStreamUrl(provider, episode, proxy);
}

} // namespace kelora
