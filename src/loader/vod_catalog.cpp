/*
 * Reads a provider's categories, first pages, series info and movie info, and keeps the results in
 * hashes keyed by playlist. The cached... methods answer at once from those hashes, while the
 * coroutines do the reading and store what they get. Each storing coroutine notes m_generation
 * before it suspends and stores only if the number is unchanged, since forget() raises it. A
 * result that comes too late to be stored still goes to its caller.
 */
#include "vod_catalog.h"

#include "account/synced_records.h"
#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "catalog/stream_index.h"
#include "platform/async.h"
#include "provider/xtream_client.h"

#include <QCollator>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Must hold before username and password are dereferenced: both are optional, and an empty text
// counts as missing.
bool hasCredentials(const ProviderMeta& p) {
    return p.type == ProviderType::Xtream && p.username && !p.username->isEmpty() && p.password &&
           !p.password->isEmpty();
}
} // namespace

// "Action", "Films 2023", "2024 Drama" come out as "2024 Drama", "Films 2023", "Action". The
// values themselves pass through unchanged; name and year serve only the sorting.
QJsonArray VodCatalog::yearOrdered(QJsonArray categories) {
    static const QRegularExpression year(u"\\b((?:19|20)\\d\\d)\\b"_s);
    struct Entry {
        QJsonValue value;
        QString name;
        int year = -1;
    };
    QList<Entry> entries;
    for (const QJsonValue& v : categories) {
        const QJsonObject o = v.toObject();
        QString name = catalog::textOf(o.value(QLatin1String("category_name")));
        if (name.isEmpty())
            name = catalog::textOf(o.value(QLatin1String("category_id")));
        // The first match counts, so "2019-2021" sorts as 2019. The word boundaries keep "20245"
        // from being read as a year.
        const auto m = year.match(name);
        entries << Entry{v, name, m.hasMatch() ? m.captured(1).toInt() : -1};
    }
    QCollator collator{QLocale()};
    // Stable, so categories of the same year, or with names that compare equal, keep the order
    // they came in.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if ((a.year >= 0) != (b.year >= 0))
            return a.year >= 0;
        if (a.year >= 0)
            return a.year > b.year;
        return collator.compare(a.name, b.name) < 0;
    });
    QJsonArray out;
    for (const Entry& e : entries)
        out.append(e.value);
    return out;
}

// The playlist id has to come first, followed by the colon: forget() finds a provider's entries by
// that prefix.
QString VodCatalog::key(const QString& playlistId, ContentType type) {
    return playlistId + u':' + kinds::toText(type);
}

std::optional<QJsonArray> VodCatalog::cachedCategories(const QString& playlistId, ContentType type) const {
    const auto it = m_categories.constFind(key(playlistId, type));
    return it == m_categories.constEnd() ? std::nullopt : std::optional<QJsonArray>(*it);
}

// Reads anew on each call and replaces the kept list; a caller content with the kept one asks
// cachedCategories() first. Without an account the preferences stay at their defaults.
QCoro::Task<QJsonArray> VodCatalog::categories(QString playlistId, ContentType type,
                                               std::shared_ptr<AccountClient> account) {
    QPointer<VodCatalog> self(this);
    const quint64 generation = m_generation;
    catalog::CategoryPrefs prefs;
    if (account)
        prefs = co_await SyncedRecords(account).loadCategoryPrefs(playlistId, type);
    const QJsonArray list = yearOrdered(co_await catalog::getCategories(playlistId, type, prefs));
    // The catalogue object may be gone after the awaits, so members are reached only through the
    // QPointer.
    if (self && self->m_generation == generation)
        self->m_categories.insert(key(playlistId, type), list);
    co_return list;
}

std::optional<VodCatalog::FirstPage> VodCatalog::cachedFirstPage(const QString& playlistId,
                                                                 ContentType type) const {
    const auto it = m_firstPages.constFind(key(playlistId, type));
    return it == m_firstPages.constEnd() ? std::nullopt : std::optional<FirstPage>(*it);
}

QCoro::Task<Result<VodCatalog::FirstPage>> VodCatalog::firstPage(QString playlistId, ContentType type,
                                                                 std::shared_ptr<AccountClient> account,
                                                                 int limit) {
    QPointer<VodCatalog> self(this);
    const quint64 generation = m_generation;
    catalog::PageOptions options;
    options.limit = limit;
    // A QCoro task starts running when it is called, so the page read is already under way while
    // the favourites load.
    auto pageTask = catalog::getStreamPage(playlistId, type, options);
    FirstPage page;
    if (account)
        page.favorites = co_await SyncedRecords(account).loadFavorites(playlistId, type);
    const auto read = co_await std::move(pageTask);
    // A failed page read fails the whole call and stores nothing, even when the favourites were
    // loaded.
    if (!read)
        co_return Result<FirstPage>::fail(read.error());
    page.streams = read.value().streams;
    page.hasMore = read.value().hasMore;
    if (self && self->m_generation == generation)
        self->m_firstPages.insert(key(playlistId, type), page);
    co_return Result<FirstPage>::ok(page);
}

void VodCatalog::setFavorites(const QString& playlistId, ContentType type, const QSet<QString>& favorites) {
    const auto it = m_firstPages.find(key(playlistId, type));
    // No entry is made when none is kept: it would hold no streams, yet cachedFirstPage() would
    // return it as a page already read.
    if (it != m_firstPages.end())
        it->favorites = favorites;
}

QCoro::Task<Result<QJsonArray>> VodCatalog::categoryItems(ProviderMeta provider, ContentType type,
                                                          QString categoryId) {
    if (!hasCredentials(provider))
        co_return Result<QJsonArray>::fail(u"Not an Xtream provider"_s);
    // Any type other than Series takes the movie path, here and in the conversion below.
    const auto fetched =
        type == ContentType::Series
            ? co_await getSeries(provider.url, *provider.username, *provider.password, categoryId)
            : co_await getVodStreams(provider.url, *provider.username, *provider.password, categoryId);
    if (!fetched)
        co_return Result<QJsonArray>::fail(fetched.error());
    const QJsonArray raw = fetched.value();
    // The conversion runs on the compute pool to keep a long list off the awaiting thread. The
    // lambda owns copies of type and raw, so it does not depend on this frame's variables.
    co_return Result<QJsonArray>::ok(co_await runOn(Pool::Compute, [type, raw] {
        QJsonArray records;
        for (const QJsonValue& v : raw)
            records.append(type == ContentType::Series ? catalog::toSeries(v.toObject())
                                                       : catalog::toVodStream(v.toObject()));
        return records;
    }));
}

// nullopt means the series info is not kept. Info that is kept but lacks "episodes" gives an
// undefined value instead.
std::optional<QJsonValue> VodCatalog::cachedEpisodes(const QString& playlistId,
                                                     const QString& seriesId) const {
    const auto info = cachedSeriesInfo(playlistId, seriesId);
    return info ? std::optional<QJsonValue>(info->value(QLatin1String("episodes"))) : std::nullopt;
}

// Has no store of its own: it goes through seriesInfo(), so asking for the episodes also fills the
// kept info, and the other way round.
QCoro::Task<Result<QJsonValue>> VodCatalog::episodes(ProviderMeta provider, QString seriesId) {
    const auto info = co_await seriesInfo(std::move(provider), std::move(seriesId));
    if (!info)
        co_return Result<QJsonValue>::fail(info.error());
    co_return Result<QJsonValue>::ok(info.value().value(QLatin1String("episodes")));
}

std::optional<QJsonObject> VodCatalog::cachedSeriesInfo(const QString& playlistId,
                                                        const QString& seriesId) const {
    const auto it = m_seriesInfo.constFind(playlistId + u':' + seriesId);
    return it == m_seriesInfo.constEnd() ? std::nullopt : std::optional<QJsonObject>(*it);
}

QCoro::Task<Result<QJsonObject>> VodCatalog::seriesInfo(ProviderMeta provider, QString seriesId) {
    QPointer<VodCatalog> self(this);
    const quint64 generation = m_generation;
    // Looked up before the credentials are checked, so kept info is returned even for a provider
    // without them. Two calls that both miss each fetch, and the later one to finish replaces the
    // entry.
    if (const auto cached = cachedSeriesInfo(provider.id, seriesId))
        co_return Result<QJsonObject>::ok(*cached);
    if (!hasCredentials(provider))
        co_return Result<QJsonObject>::fail(u"Episodes are only available for Xtream series playlists."_s);
    const auto info = co_await getSeriesInfo(provider.url, *provider.username, *provider.password, seriesId);
    if (!info)
        co_return Result<QJsonObject>::fail(info.error());
    if (self && self->m_generation == generation)
        self->m_seriesInfo.insert(provider.id + u':' + seriesId, info.value());
    co_return Result<QJsonObject>::ok(info.value());
}

std::optional<QJsonObject> VodCatalog::cachedMovieInfo(const QString& playlistId,
                                                       const QString& movieId) const {
    const auto it = m_movieInfo.constFind(playlistId + u':' + movieId);
    return it == m_movieInfo.constEnd() ? std::nullopt : std::optional<QJsonObject>(*it);
}

// Works as seriesInfo() does. The keys have the same shape, so the separate hash is what keeps
// movie 7 apart from series 7 of one playlist.
QCoro::Task<Result<QJsonObject>> VodCatalog::movieInfo(ProviderMeta provider, QString movieId) {
    QPointer<VodCatalog> self(this);
    const quint64 generation = m_generation;
    if (const auto cached = cachedMovieInfo(provider.id, movieId))
        co_return Result<QJsonObject>::ok(*cached);
    if (!hasCredentials(provider))
        co_return Result<QJsonObject>::fail(u"Not an Xtream provider"_s);
    const auto info = co_await getVodInfo(provider.url, *provider.username, *provider.password, movieId);
    if (!info)
        co_return Result<QJsonObject>::fail(info.error());
    if (self && self->m_generation == generation)
        self->m_movieInfo.insert(provider.id + u':' + movieId, info.value());
    co_return Result<QJsonObject>::ok(info.value());
}

void VodCatalog::forget(const QString& playlistId) {
    // One counter serves all playlists, so a read in flight for another provider is not stored
    // either; it is merely read again next time.
    ++m_generation;
    // With the colon, forgetting "1" leaves the entries of "12" alone.
    const QString prefix = playlistId + u':';
    const auto drop = [&](auto& hash) {
        // erase() returns the next entry, so the iterator is advanced by hand only past entries
        // that stay.
        for (auto it = hash.begin(); it != hash.end();)
            it = it.key().startsWith(prefix) ? hash.erase(it) : std::next(it);
    };
    drop(m_categories);
    drop(m_firstPages);
    drop(m_seriesInfo);
    drop(m_movieInfo);
    // Emitted last: a listener that reads again at once finds the old entries gone and starts
    // under the new generation.
    emit changed(playlistId);
}

} // namespace kelora
