/*
 * Turns changes in the provider list into loaded data for the signed-in shell. The constructor
 * wires the signals and starts a playlist sync; when the provider count becomes non-zero, the
 * start-up coroutine syncs again, shows cached data, fetches every provider and reloads the live
 * favourites. Coroutines hold a QPointer to the model and test it after waiting, since the model
 * can be destroyed while they are suspended.
 */
#include "main_data_model.h"

#include "catalog/provider_data.h"
#include "platform/diagnostics.h"

#include <QPointer>
#include <vector>

namespace kelora {

MainDataModel::MainDataModel(std::shared_ptr<AccountClient> client, QObject* parent)
    : QObject(parent), m_client(client), m_records(client), m_playlists(client), m_providerData(client) {
    connect(&m_playlists, &PlaylistsModel::loadingChanged, this, &MainDataModel::playlistsLoadingChanged);
    connect(&m_playlists, &PlaylistsModel::playlistsChanged, this, &MainDataModel::onPlaylistsChanged);
    connect(&m_providerData, &ProviderDataModel::catalogueChanged, &m_vod, &VodCatalog::forget);
    connect(&m_providerData, &ProviderDataModel::unreachableChanged, this,
            &MainDataModel::unreachableChanged);
    m_clock.setInterval(clockIntervalMs);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        m_currentTime = QDateTime::currentDateTimeUtc();
        emit currentTimeChanged();
    });
    m_clock.start();
    catalog::watchSetAside(this, [this] {
        m_cacheNotice = damagedCacheText;
        emit cacheNoticeChanged();
    });
    // Sync comes after the connections above, because a QCoro task starts running as soon as it is
    // called and its signals must reach onPlaylistsChanged().
    QCoro::connect(m_playlists.sync(), this, [] {});
}

void MainDataModel::dismissCacheNotice() {
    if (m_cacheNotice.isEmpty())
        return;
    m_cacheNotice.clear();
    emit cacheNoticeChanged();
}

QVariantMap MainDataModel::unreachable() const {
    QVariantMap out;
    for (auto it = m_providerData.unreachable().begin(); it != m_providerData.unreachable().end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariantMap MainDataModel::retrying() const {
    QVariantMap out;
    for (const QString& id : m_retrying)
        out.insert(id, true);
    return out;
}

// The id is recorded before the fetch starts, so a repeated request for the same provider is
// ignored until the first one ends. The outcome is not looked at here: fetchOne() has by then
// updated the unreachable map itself.
void MainDataModel::retry(const QString& playlistId) {
    if (playlistId.isEmpty() || m_retrying.contains(playlistId))
        return;
    m_retrying.insert(playlistId);
    emit unreachableChanged();
    QCoro::connect(m_providerData.fetchOne(playlistId), this, [this, playlistId](const FetchOutcome&) {
        m_retrying.remove(playlistId);
        emit unreachableChanged();
    });
}

void MainDataModel::onPlaylistsChanged() {
    const int count = m_playlists.count();
    if (count == m_lastCount)
        return;
    // Stored before startUp() runs, because its sync emits playlistsChanged again. Going from 0 to
    // 2 starts the sequence; the nested signal with 2 returns early; going from 2 to 0 only
    // records the count.
    m_lastCount = count;
    if (count > 0)
        QCoro::connect(startUp(), this, [] {});
}

QCoro::Task<void> MainDataModel::startUp() {
    QPointer<MainDataModel> self(this);
    // The list fetched again must not start the sequence a second time.
    co_await m_playlists.sync();
    if (!self)
        co_return;
    m_lastCount = m_playlists.count();
    const Status cached = co_await m_providerData.loadCached(m_playlists.playlists());
    // A failed cache read is only logged, since the fetch below fills the same data from the
    // providers.
    if (!cached)
        diag::warn("provider-data", "Cache load failed, fetching fresh: " + cached.error());
    if (!self)
        co_return;
    co_await m_providerData.fetchAll(m_playlists.playlists());
    if (!self)
        co_return;
    co_await refreshFavorites();
    if (self)
        emit startUpFinished();
}

QCoro::Task<void> MainDataModel::refreshFavorites() {
    QPointer<MainDataModel> self(this);
    // The list is copied because the model's own list can be replaced during the waits. All reads
    // start at once, and index i pairs each result with its provider.
    const QList<ProviderMeta> providers = m_playlists.playlists();
    std::vector<QCoro::Task<QSet<QString>>> reads;
    for (const ProviderMeta& p : providers)
        reads.push_back(m_records.loadFavorites(p.id, ContentType::Live));
    QHash<QString, QSet<QString>> favorites;
    for (qsizetype i = 0; i < providers.size(); ++i)
        favorites.insert(providers.at(i).id, co_await std::move(reads[static_cast<size_t>(i)]));
    if (!self)
        co_return;
    m_favorites = favorites;
    emit favoritesChanged();
}

QList<LiveCategory> MainDataModel::liveCategories(const QString& playlistId) const {
    const auto data = m_providerData.dataByPlaylist().constFind(playlistId);
    if (data == m_providerData.dataByPlaylist().constEnd())
        return {};
    // The kelora:: prefix is needed because this member hides the free function of the same name.
    // A provider without loaded favourites gets an empty set.
    return kelora::liveCategories(*data, *orderOf(*data), m_favorites.value(playlistId));
}

QCoro::Task<void> MainDataModel::toggleChannelFavorite(QString playlistId, QJsonObject channel) {
    QString key;
    for (const char* field : {"stream_id", "series_id", "id"}) {
        const QJsonValue v = channel.value(QLatin1String(field));
        // The first field that is neither absent nor null wins, even if its text is empty, and
        // then nothing is toggled. A stream_id of "stream_123" gives the key "123".
        if (!v.isUndefined() && !v.isNull()) {
            key = v.toVariant().toString();
            break;
        }
    }
    if (key.startsWith(QLatin1String("stream_")))
        key = key.mid(7);
    if (key.isEmpty())
        co_return;
    QPointer<MainDataModel> self(this);
    const Status s = co_await m_records.toggleFavorite(playlistId, key, ContentType::Live,
                                                       channel.value("name").toString(),
                                                       channel.value("streamIcon").toString());
    Q_UNUSED(s); // browsing screens report nothing; the favourite set stays as it was
    if (self)
        co_await refreshFavorites();
}

} // namespace kelora
