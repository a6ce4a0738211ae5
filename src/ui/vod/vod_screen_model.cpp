#include "vod_screen_model.h"

#include "account/session_controller.h"
#include "account/synced_records.h"
#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "catalog/stream_index.h"
#include "host/host_bridge.h"
#include "loader/main_data_model.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "provider/stream_urls.h"
#include "provider/xtream_client.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QUrl>
#include <chrono>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
using vod::VodItem;

// Shared by every visit to the screens until the program ends.
struct FirstPage {
    QList<VodItem> items;
    QSet<QString> favorites;
};
QHash<QString, QJsonArray>& categoryCache() {
    static QHash<QString, QJsonArray> cache;
    return cache;
}
QHash<QString, FirstPage>& firstPageCache() {
    static QHash<QString, FirstPage> cache;
    return cache;
}
QHash<QString, QList<vod::Season>>& seasonCache() {
    static QHash<QString, QList<vod::Season>> cache;
    return cache;
}

QCoro::Task<> nextFrame() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(16));
}

QString idOf(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}
} // namespace

VodScreenModel::VodScreenModel(QObject* parent) : QObject(parent) {
    m_accordion.setAutoExpandPlaylists(false);
    m_accordion.setExpandedPlaylists({});
    connect(&m_accordion, &PlaylistAccordionModel::playlistSelect, this, [this](const QString& id) {
        const QStringList before = m_expanded;
        setSelection(id, u"all"_s);
        m_expanded = before; // the header's own toggle follows
        m_accordion.setExpandedPlaylists(m_expanded);
        setFocusedIndex(0);
        setView(u"grid"_s);
    });
    connect(&m_accordion, &PlaylistAccordionModel::expandedChange, this, [this](const QStringList& ids) {
        setExpanded(ids);
        loadCategories();
    });
    connect(&m_accordion, &PlaylistAccordionModel::categorySelect, this, &VodScreenModel::selectCategory);
    connect(&m_accordion, &PlaylistAccordionModel::scrollPositionChange, this, [this](qreal offset) {
        m_scrollTop = offset;
        persistSidebar();
    });
    connect(&m_accordion, &PlaylistAccordionModel::downloadCancel, this, [this](const QString& id) {
        for (const DownloadRecord& r : m_downloads)
            if (r.id == id && downloads::isRunning(r))
                track(stopDownload(r));
    });
    updateSortOptions();
}

VodScreenModel::~VodScreenModel() {
    disconnect(m_progress);
}

void VodScreenModel::track(QCoro::Task<void> task) {
    ++m_pending;
    QCoro::connect(std::move(task), this, [this] {
        --m_pending;
        emit settledChanged();
    });
}

QCoro::Task<void> VodScreenModel::settled() {
    QPointer<VodScreenModel> self = this;
    while (self && self->busy())
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

QString VodScreenModel::contentTypeText() const {
    return kinds::toText(m_type);
}

void VodScreenModel::setContentTypeText(const QString& type) {
    const ContentType t = type == "series"_L1 ? ContentType::Series : ContentType::Vod;
    if (t == m_type)
        return;
    m_type = t;
    emit contentTypeChanged();
    updateSortOptions();
}

QObject* VodScreenModel::dataModelObject() const {
    return m_data;
}

void VodScreenModel::setDataModel(QObject* data) {
    setDataModel(qobject_cast<MainDataModel*>(data));
}

void VodScreenModel::setDataModel(MainDataModel* data) {
    if (m_data == data)
        return;
    if (m_data)
        m_data->playlistsModel().disconnect(this);
    m_data = data;
    if (m_data)
        connect(&m_data->playlistsModel(), &PlaylistsModel::playlistsChanged, this, [this] {
            if (!m_shown)
                return;
            rebuildProviders();
            repairProvider();
            updateAccordion();
            loadCategories();
        });
    emit servicesChanged();
}

void VodScreenModel::setSession(QObject* session) {
    m_session = session;
    if (auto* s = qobject_cast<SessionController*>(session))
        m_account = s->sharedClient();
    emit servicesChanged();
}

void VodScreenModel::setAccountClient(std::shared_ptr<AccountClient> client) {
    m_account = std::move(client);
}

QObject* VodScreenModel::hostObject() const {
    return m_host;
}

void VodScreenModel::setHost(QObject* host) {
    auto* bridge = qobject_cast<HostBridge*>(host);
    if (m_host == bridge && m_client)
        return;
    m_host = bridge;
    disconnect(m_progress);
    m_client = std::make_shared<DownloadClient>(bridge);
    if (m_shown) {
        m_progress = m_client->subscribeDownloadProgress(
            this, [this](const QJsonObject& entry) { track(onProgress(entry)); });
    }
    emit servicesChanged();
}

void VodScreenModel::setSettings(Settings* settings) {
    if (m_settings == settings)
        return;
    m_settings = settings;
    m_playback = settings ? std::make_unique<PlaybackStateStore>(*settings) : nullptr;
    emit servicesChanged();
}

void VodScreenModel::setSectionState(const QVariantMap& state) {
    if (state == m_sectionState)
        return;
    m_sectionState = state;
    emit servicesChanged();
}

void VodScreenModel::setFrameSidebarOpen(bool open) {
    if (m_frameSidebarOpen == open && m_sidebarOpen == open)
        return;
    m_frameSidebarOpen = open;
    m_sidebarOpen = open;
    emit sidebarChanged();
}

QString VodScreenModel::cacheKey(const QString& playlistId) const {
    return kinds::toText(m_type) + u':' + playlistId;
}

std::optional<ProviderMeta> VodScreenModel::provider(const QString& playlistId) const {
    for (const ProviderMeta& p : m_providers)
        if (p.id == playlistId)
            return p;
    return std::nullopt;
}

std::optional<ProviderRecord> VodScreenModel::providerRecord() const {
    const auto meta = provider(m_playlistId);
    if (!meta)
        return std::nullopt;
    return ProviderRecord::fromJson(meta->toJson());
}

QStringList VodScreenModel::providerIds() const {
    QStringList ids;
    for (const ProviderMeta& p : m_providers)
        ids << p.id;
    return ids;
}

void VodScreenModel::rebuildProviders() {
    m_providers.clear();
    if (!m_data)
        return;
    for (const ProviderMeta& p : m_data->playlists()) {
        const auto count = isSeries() ? p.series_count : p.vod_count;
        if (count && *count == 0)
            continue;
        m_providers << p;
    }
}

// ---- selection and the stored sidebar state

void VodScreenModel::shown() {
    m_shown = false;
    if (m_settings) {
        m_sortMode = m_settings->sortMode(m_type);
        emit sortChanged();
    }
    if (!m_client)
        setHost(m_host.data());
    if (!m_progress)
        m_progress = m_client->subscribeDownloadProgress(
            this, [this](const QJsonObject& entry) { track(onProgress(entry)); });
    if (!m_progress && m_host)
        diag::warn(u"downloads"_s, u"failed to subscribe to progress"_s);
    rebuildProviders();
    restoreSelection();
    repairProvider();
    m_shown = true;
    persistSidebar();
    refreshHistory();
    updateAccordion();
    loadCategories();
    repairCategory();
    onProviderChanged();
    loadPage();
    reloadDownloads();
    QCoro::connect(readProxyConfig(), this, [this](std::optional<ProxyConfig> proxy) {
        m_proxy = std::move(proxy);
        emit detailChanged();
    });
}

void VodScreenModel::restoreSelection() {
    QString storedPlaylist, storedCategory;
    QStringList storedExpanded;
    qreal storedScroll = 0;
    m_stateStored = false;
    if (m_settings) {
        if (const auto stored = m_settings->sidebarState(m_type)) {
            m_stateStored = true;
            storedPlaylist = stored->selectedPlaylistId;
            storedCategory = stored->selectedCategoryId;
            storedExpanded = stored->expandedPlaylistIds;
            storedScroll = stored->accordionScrollTop;
        }
    }
    const QStringList ids = providerIds();
    const QString shellPlaylist = idOf(m_sectionState.value(u"selectedPlaylistId"_s));
    const QString shellCategory = idOf(m_sectionState.value(u"selectedCategoryId"_s));
    QString playlist = !shellPlaylist.isEmpty() ? shellPlaylist : storedPlaylist;
    if (!ids.contains(playlist))
        playlist = ids.isEmpty() ? QString() : ids.first();
    const QString category = !shellCategory.isEmpty()    ? shellCategory
                             : !storedCategory.isEmpty() ? storedCategory
                                                         : u"all"_s;
    m_playlistId = playlist;
    m_categoryId = category;
    m_expanded =
        m_stateStored ? storedExpanded : (playlist.isEmpty() ? QStringList() : QStringList{playlist});
    m_scrollTop = storedScroll;
    m_accordion.setInitialScrollTop(m_scrollTop);
    m_warmupFor.clear();
    emit selectionChanged();
}

void VodScreenModel::repairProvider() {
    const QStringList ids = providerIds();
    if (ids.isEmpty()) {
        if (!m_playlistId.isEmpty() || !m_expanded.isEmpty()) {
            m_playlistId.clear();
            m_expanded.clear();
            emit selectionChanged();
            persistSidebar();
        }
        return;
    }
    if (m_playlistId.isEmpty() || !ids.contains(m_playlistId))
        setSelection(ids.first(), m_categoryId);
    else
        setSelection(m_playlistId, m_categoryId); // reports and expands
}

void VodScreenModel::setSelection(const QString& playlistId, const QString& categoryId) {
    const bool providerChanged = playlistId != m_playlistId;
    const bool changed = providerChanged || categoryId != m_categoryId;
    m_playlistId = playlistId;
    m_categoryId = categoryId;
    if (!m_playlistId.isEmpty() && !m_categoryId.isEmpty()) {
        emit categorySelected(m_playlistId, m_categoryId);
        if (!m_expanded.contains(m_playlistId))
            m_expanded << m_playlistId;
    }
    persistSidebar();
    if (!changed) {
        updateAccordion();
        return;
    }
    emit selectionChanged();
    m_descriptors = vod::descriptors(m_type, categoryCache().value(cacheKey(m_playlistId)));
    updateAccordion();
    if (!m_shown)
        return;
    if (providerChanged) {
        refreshHistory();
        onProviderChanged();
    }
    loadCategories();
    repairCategory();
    loadPage();
}

void VodScreenModel::setExpanded(const QStringList& ids) {
    if (ids == m_expanded)
        return;
    m_expanded = ids;
    persistSidebar();
    updateAccordion();
}

void VodScreenModel::persistSidebar() {
    if (!m_settings || !m_shown)
        return;
    m_settings->setSidebarState(m_type, {m_playlistId, m_categoryId, m_expanded, m_scrollTop});
}

void VodScreenModel::selectProvider(const QString& playlistId) {
    setSelection(playlistId, u"all"_s);
    setFocusedIndex(0);
    setView(u"grid"_s);
}

void VodScreenModel::selectCategory(const QString& playlistId, const QString& categoryId) {
    setSelection(playlistId, categoryId);
    setFocusedIndex(0);
    setView(u"grid"_s);
    m_sidebarOpen = false;
    emit sidebarChanged();
    emit requestCloseSidebars();
}

// ---- categories

void VodScreenModel::loadCategories() {
    QStringList wanted;
    if (!m_playlistId.isEmpty())
        wanted << m_playlistId;
    for (const QString& id : m_expanded)
        if (!wanted.contains(id) && provider(id))
            wanted << id;
    for (const QString& id : wanted) {
        if (categoryCache().contains(cacheKey(id)) || m_loadingCategories.contains(id))
            continue;
        m_loadingCategories.insert(id);
        track(loadCategoriesFor(id));
    }
    updateAccordion();
}

QCoro::Task<void> VodScreenModel::loadCategoriesFor(QString playlistId) {
    QPointer<VodScreenModel> self = this;
    const ContentType type = m_type;
    const QString key = cacheKey(playlistId);
    std::shared_ptr<AccountClient> account = m_account;
    co_await nextFrame();
    catalog::CategoryPrefs prefs;
    if (account) {
        SyncedRecords records(account);
        prefs = co_await records.loadCategoryPrefs(playlistId, type);
    }
    const QJsonArray categories = vod::yearOrdered(co_await catalog::getCategories(playlistId, type, prefs));
    categoryCache().insert(key, categories);
    if (!self)
        co_return;
    self->m_loadingCategories.remove(playlistId);
    if (playlistId == self->m_playlistId) {
        self->m_descriptors = vod::descriptors(type, categories);
        self->repairCategory();
    }
    self->updateAccordion();
}

void VodScreenModel::repairCategory() {
    const bool loaded = categoryCache().contains(cacheKey(m_playlistId));
    m_descriptors = vod::descriptors(m_type, categoryCache().value(cacheKey(m_playlistId)));
    bool found = false;
    for (const auto& d : m_descriptors)
        found = found || d.id == m_categoryId;
    if (!found && loaded && !m_playlistId.isEmpty())
        setSelection(m_playlistId, u"all"_s);
    else
        emit listChanged(); // the heading names the descriptor
}

void VodScreenModel::updateAccordion() {
    QList<AccordionPlaylist> playlists;
    QHash<QString, QList<AccordionCategory>> categories;
    QHash<QString, QList<AccordionDownload>> downloads;
    for (const ProviderMeta& p : m_providers) {
        playlists << AccordionPlaylist{p.id, p.name};
        const auto cached = categoryCache().constFind(cacheKey(p.id));
        if (cached != categoryCache().constEnd()) {
            QList<AccordionCategory> list;
            for (const auto& d : vod::descriptors(m_type, *cached))
                list << AccordionCategory{d.id, d.name};
            categories.insert(p.id, list);
        }
    }
    for (const DownloadRecord& r : m_downloads) {
        if (r.type != kinds::toText(m_type) || !downloads::isRunning(r))
            continue;
        downloads[r.playlistId] << AccordionDownload{r.id, r.title, r.state, r.bytesDownloaded, r.bytesTotal};
    }
    m_accordion.setPlaylistList(playlists);
    m_accordion.setCategories(categories);
    m_accordion.setDownloads(downloads);
    m_accordion.setLoadingPlaylistIds(QStringList(m_loadingCategories.begin(), m_loadingCategories.end()));
    m_accordion.setExpandedPlaylists(m_expanded);
    m_accordion.setSelection(m_playlistId, m_categoryId);
}

// ---- the list

void VodScreenModel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit listChanged();
}

void VodScreenModel::onProviderChanged() {
    const QString playlistId = m_playlistId;
    if (playlistId.isEmpty() || m_warmupFor == playlistId)
        return;
    m_warmupFor = playlistId;
    const auto cached = firstPageCache().constFind(cacheKey(playlistId));
    if (cached != firstPageCache().constEnd()) {
        if (m_categoryId == "all"_L1) {
            m_loaded = cached->items;
            m_hasMore = cached->items.size() >= pageSize;
            m_favorites = cached->favorites;
            applyList();
        }
        return;
    }
    m_loaded.clear();
    m_favorites.clear();
    applyList();
    track(loadWarmup(playlistId, m_generation));
}

QCoro::Task<void> VodScreenModel::loadWarmup(QString playlistId, quint64 generation) {
    Q_UNUSED(generation);
    QPointer<VodScreenModel> self = this;
    const ContentType type = m_type;
    const QString key = cacheKey(playlistId);
    const QString area = this->area();
    std::shared_ptr<AccountClient> account = m_account;
    co_await nextFrame();
    catalog::PageOptions options;
    options.limit = pageSize;
    auto pageTask = catalog::getStreamPage(playlistId, type, options);
    QSet<QString> favorites;
    if (account) {
        SyncedRecords records(account);
        favorites = co_await records.loadFavorites(playlistId, type);
    }
    const auto page = co_await std::move(pageTask);
    if (!page) {
        diag::warn(area, isSeries() ? u"failed to load series cache"_s : u"failed to load VOD cache"_s);
        co_return;
    }
    const QJsonArray streams = page.value().streams;
    QList<VodItem> items =
        co_await runOn(Pool::Compute, [type, streams] { return vod::makeItems(type, streams); });
    firstPageCache().insert(key, FirstPage{items, favorites});
    if (!self || self->m_playlistId != playlistId)
        co_return;
    self->m_favorites = favorites;
    if (self->m_categoryId == "all"_L1 && self->m_loaded.size() < items.size() && !self->m_loadingMore) {
        self->m_loaded = items;
        self->m_hasMore = page.value().hasMore;
    }
    self->applyList();
}

void VodScreenModel::loadPage() {
    ++m_generation;
    m_loadingMore = false;
    m_appending = false;
    if (m_playlistId.isEmpty()) {
        m_loaded.clear();
        m_hasMore = false;
        setLoading(false);
        applyList();
        return;
    }
    setLoading(true);
    track(loadPageTask(m_playlistId, m_categoryId, m_generation));
}

QCoro::Task<void> VodScreenModel::loadPageTask(QString playlistId, QString categoryId, quint64 generation) {
    QPointer<VodScreenModel> self = this;
    const ContentType type = m_type;
    const QString area = this->area();
    const auto meta = provider(playlistId);
    std::shared_ptr<AccountClient> account = m_account;
    const bool special =
        categoryId == "my-list"_L1 || categoryId == "history"_L1 || categoryId == "downloaded"_L1;
    const bool all = categoryId == "all"_L1;
    QJsonValue categoryValue; // the category id with its JSON type
    if (!special && !all) {
        for (const QJsonValue& c : categoryCache().value(cacheKey(playlistId))) {
            const QJsonValue id = c.toObject().value("category_id"_L1);
            if (catalog::textOf(id) == categoryId)
                categoryValue = id;
        }
        if (categoryValue.isUndefined())
            categoryValue = categoryId;
    }
    co_await nextFrame();
    if (!self || self->m_generation != generation)
        co_return;

    QSet<QString> favorites;
    if (account) {
        SyncedRecords records(account);
        favorites = co_await records.loadFavorites(playlistId, type);
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_favorites = favorites;

    const bool xtream = meta && meta->type == ProviderType::Xtream && meta->username &&
                        !meta->username->isEmpty() && meta->password && !meta->password->isEmpty();
    const QString failed =
        type == ContentType::Series ? u"failed to load series page"_s : u"failed to load VOD page"_s;
    QList<VodItem> items;
    bool hasMore = false;
    if (!special && !all && xtream) {
        const auto fetched =
            type == ContentType::Series
                ? co_await getSeries(meta->url, *meta->username, *meta->password, categoryId)
                : co_await getVodStreams(meta->url, *meta->username, *meta->password, categoryId);
        if (!fetched) {
            diag::warn(area, failed);
            if (self && self->m_generation == generation)
                self->setLoading(false);
            co_return;
        }
        const QJsonArray raw = fetched.value();
        items = co_await runOn(Pool::Compute, [type, raw] {
            QJsonArray records;
            for (const QJsonValue& v : raw)
                records.append(type == ContentType::Series ? catalog::toSeries(v.toObject())
                                                           : catalog::toVodStream(v.toObject()));
            return vod::makeItems(type, records);
        });
        if (!self || self->m_generation != generation)
            co_return;
        // The first 24 at once, then the rest a chunk per frame.
        self->m_loaded = items.mid(0, firstPageSize);
        self->m_hasMore = false;
        self->m_appending = items.size() > firstPageSize;
        self->setLoading(false);
        self->applyList();
        for (qsizetype at = firstPageSize; at < items.size(); at += pageSize) {
            co_await nextFrame();
            if (!self || self->m_generation != generation)
                co_return;
            self->m_loaded.append(items.mid(at, pageSize));
            self->m_appending = at + pageSize < items.size();
            self->applyList();
        }
        co_return;
    }
    if (special) {
        const QJsonArray streams = co_await catalog::getStreams(playlistId, type);
        items = co_await runOn(Pool::Compute, [type, streams] { return vod::makeItems(type, streams); });
    } else {
        catalog::PageOptions options;
        options.limit = firstPageSize;
        options.categoryId = categoryValue;
        const auto page = co_await catalog::getStreamPage(playlistId, type, options);
        if (!page) {
            diag::warn(area, failed);
            if (self && self->m_generation == generation)
                self->setLoading(false);
            co_return;
        }
        const QJsonArray streams = page.value().streams;
        hasMore = page.value().hasMore;
        items = co_await runOn(Pool::Compute, [type, streams] { return vod::makeItems(type, streams); });
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loaded = items;
    self->m_hasMore = hasMore;
    self->setLoading(false);
    self->applyList();
    self->maybeLoadMore();
}

void VodScreenModel::maybeLoadMore() {
    if (m_loadingMore || m_loading || !m_hasMore || m_playlistId.isEmpty())
        return;
    bool pageable = m_categoryId == "all"_L1;
    for (const auto& d : m_descriptors)
        pageable = pageable || (d.id == m_categoryId && d.kind == "provider"_L1);
    if (!pageable || m_focused < loadedCount() - loadMoreDistance)
        return;
    m_loadingMore = true;
    emit listChanged();
    track(loadMoreTask(m_playlistId, m_categoryId, loadedCount(), m_generation));
}

QCoro::Task<void> VodScreenModel::loadMoreTask(QString playlistId, QString categoryId, qint64 offset,
                                               quint64 generation) {
    QPointer<VodScreenModel> self = this;
    const ContentType type = m_type;
    const QString area = this->area();
    catalog::PageOptions options;
    options.offset = offset;
    options.limit = pageSize;
    if (categoryId != "all"_L1) {
        options.categoryId = categoryId;
        for (const QJsonValue& c : categoryCache().value(cacheKey(playlistId))) {
            const QJsonValue id = c.toObject().value("category_id"_L1);
            if (catalog::textOf(id) == categoryId)
                options.categoryId = id;
        }
    }
    const auto page = co_await catalog::getStreamPage(playlistId, type, options);
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loadingMore = false;
    if (!page) {
        diag::warn(area, type == ContentType::Series ? u"failed to load more series"_s
                                                     : u"failed to load more VOD"_s);
        self->m_hasMore = false;
        emit self->listChanged();
        co_return;
    }
    const QJsonArray streams = page.value().streams;
    const QList<VodItem> items =
        co_await runOn(Pool::Compute, [type, streams] { return vod::makeItems(type, streams); });
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loaded.append(items);
    self->m_hasMore = page.value().hasMore;
    self->applyList();
    self->maybeLoadMore();
}

void VodScreenModel::applyList() {
    const QString type = kinds::toText(m_type);
    QSet<QString> downloaded;
    QHash<QString, QString> badges;
    QHash<QString, bool> badgeReady;
    for (const DownloadRecord& r : m_downloads) {
        if (r.type != type || r.playlistId != m_playlistId)
            continue;
        if (downloads::isActiveOrReady(r))
            downloaded.insert(r.itemId);
        // A series shows the badge of an unfinished episode before a finished one.
        if (const auto badge = downloads::tileDownloadBadge(&r))
            badges.insert(r.itemId, *badge);
    }
    Q_UNUSED(badgeReady);
    QList<VodItem> list;
    list.reserve(m_loaded.size());
    for (const VodItem& item : m_loaded) {
        bool keep = true;
        if (m_categoryId == "my-list"_L1)
            keep = m_favorites.contains(item.id);
        else if (m_categoryId == "history"_L1)
            keep = m_history.contains(item.id);
        else if (m_categoryId == "downloaded"_L1)
            keep = downloaded.contains(item.id);
        else if (m_categoryId != "all"_L1)
            keep = item.categoryId == m_categoryId;
        if (keep)
            list << item;
    }
    m_durationOffered = std::any_of(list.begin(), list.end(), [](const VodItem& i) {
        return vod::durationMinutes(i.duration).has_value();
    });
    if (m_sortMode.startsWith("duration"_L1) && !m_durationOffered) {
        m_sortMode = u"title_asc"_s;
        if (m_settings && m_shown)
            m_settings->setSortMode(m_type, m_sortMode);
        emit sortChanged();
    }
    if (m_categoryId == "history"_L1) {
        QHash<QString, int> rank;
        for (int i = 0; i < m_historyOrder.size(); ++i)
            rank.insert(m_historyOrder[i], i);
        std::stable_sort(list.begin(), list.end(), [&](const VodItem& a, const VodItem& b) {
            return rank.value(a.id, INT_MAX) < rank.value(b.id, INT_MAX);
        });
    } else {
        vod::sortItems(list, m_sortMode);
    }
    const QString focusedId = focusedItemId();
    m_tiles.setItems(list, badges);
    updateSortOptions();
    const int last = std::max(0, m_tiles.count() - 1);
    if (m_focused > last)
        m_focused = last;
    Q_UNUSED(focusedId);
    emit listChanged();
    emit focusChanged();
    emit detailChanged();
}

// ---- focus, hero and title area

void VodScreenModel::setFocusedIndex(int index) {
    const int clamped = std::clamp(index, 0, std::max(0, m_tiles.count() - 1));
    if (clamped != m_focused) {
        m_focused = clamped;
        emit focusChanged();
        emit detailChanged();
    }
    emit revealFocused();
    maybeLoadMore();
    probeFocused();
}

void VodScreenModel::tileFocused(int index) {
    if (!isSeries())
        setFocusedIndex(index);
}

const VodItem* VodScreenModel::focusedItem() const {
    const auto& items = m_tiles.items();
    if (m_focused < 0 || m_focused >= items.size())
        return nullptr;
    return &items[m_focused];
}

QString VodScreenModel::focusedItemId() const {
    const VodItem* item = focusedItem();
    return item ? item->id : QString();
}

QString VodScreenModel::heading() const {
    for (const auto& d : m_descriptors)
        if (d.id == m_categoryId)
            return d.name;
    if (m_categoryId == "all"_L1 && !m_playlistId.isEmpty())
        return isSeries() ? u"All series"_s : u"All movies"_s;
    return isSeries() ? u"Series"_s : u"Movies"_s;
}

QString VodScreenModel::positionText() const {
    const int count = m_tiles.count();
    if (count == 0)
        return u"0 / 0"_s;
    return u"%1 / %2"_s.arg(std::min(m_focused + 1, count)).arg(count);
}

QString VodScreenModel::heroImage() const {
    const auto& items = m_tiles.items();
    const auto image = [](const VodItem& i) { return !i.backdrop.isEmpty() ? i.backdrop : i.poster; };
    for (qsizetype i = std::max(0, m_focused); i < items.size(); ++i)
        if (!image(items[i]).isEmpty())
            return image(items[i]);
    for (const VodItem& i : items)
        if (!image(i).isEmpty())
            return image(i);
    return {};
}

QString VodScreenModel::titleText() const {
    const VodItem* item = focusedItem();
    return item ? item->title : isSeries() ? u"Series"_s : u"Movies"_s;
}

QString VodScreenModel::ratingText() const {
    const VodItem* item = focusedItem();
    return item ? item->rating : QString();
}

namespace {
QString field(const VodItem* item, const char* key) {
    if (!item)
        return {};
    const QJsonValue v = item->record.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : v.isDouble() ? catalog::textOf(v) : QString();
}
} // namespace

QString VodScreenModel::metaText() const {
    const VodItem* item = focusedItem();
    if (!item)
        return {};
    QStringList parts;
    for (const QString& p : {item->year, item->duration, field(item, "genre")})
        if (!p.isEmpty())
            parts << p;
    return parts.join(u" • "_s);
}

QString VodScreenModel::castText() const {
    return field(focusedItem(), "cast");
}

QString VodScreenModel::directorText() const {
    return field(focusedItem(), "director");
}

QString VodScreenModel::plotText() const {
    return field(focusedItem(), "plot");
}

QString VodScreenModel::detailSubtitle() const {
    if (const vod::Episode* e = selectedEpisode())
        return u"S%1 E%2 · %3"_s.arg(e->season).arg(e->episodeNum).arg(e->title);
    const VodItem* item = focusedItem();
    return item ? item->duration : QString();
}

// ---- views

void VodScreenModel::setView(const QString& view) {
    if (m_view == view)
        return;
    m_view = view;
    emit viewChanged();
}

void VodScreenModel::openTile(int index) {
    if (index < 0 || index >= m_tiles.count())
        return;
    m_focused = index;
    emit focusChanged();
    if (isSeries()) {
        m_seasons.clear();
        m_seasonIndex = 0;
        m_episodeIndex = 0;
        m_episodesMessage.clear();
        updateSeasonRows();
        setView(u"detail"_s);
        const quint64 generation = ++m_episodesGeneration;
        track(loadEpisodes(m_playlistId, focusedItemId(), generation));
    } else {
        setView(u"detail"_s);
    }
    emit detailChanged();
    maybeLoadMore();
    probeFocused();
}

void VodScreenModel::backToList() {
    setView(u"grid"_s);
    emit revealFocused();
}

void VodScreenModel::closePlayer() {
    if (m_view == "player"_L1)
        setView(u"detail"_s);
}

void VodScreenModel::setSortMode(const QString& mode) {
    const QString next = vod::isSortMode(mode) ? mode : u"title_asc"_s;
    if (next == m_sortMode)
        return;
    m_sortMode = next;
    if (m_settings)
        m_settings->setSortMode(m_type, m_sortMode);
    emit sortChanged();
    applyList();
}

void VodScreenModel::setSortMenuOpen(bool open) {
    if (m_sortMenuOpen == open)
        return;
    m_sortMenuOpen = open;
    emit sortChanged();
}

void VodScreenModel::chooseSortMode(const QString& mode) {
    setSortMode(mode);
    setSortMenuOpen(false);
}

void VodScreenModel::updateSortOptions() {
    QList<QVariantMap> rows;
    for (const auto& m : vod::sortModes()) {
        if (m.id.startsWith("duration"_L1) && !m_durationOffered)
            continue;
        rows << QVariantMap{{u"modeId"_s, m.id}, {u"label"_s, m.label}, {u"current"_s, m.id == m_sortMode}};
    }
    m_sortOptions.setRows(rows);
}

bool VodScreenModel::handleKey(int key) {
    const bool back = key == Qt::Key_Escape || key == Qt::Key_Backspace;
    if (m_sortMenuOpen) {
        if (back) {
            setSortMenuOpen(false);
            return true;
        }
        return false;
    }
    if (m_view == "player"_L1) {
        if (back) {
            closePlayer();
            return true;
        }
        return false;
    }
    if (back) {
        if (m_view == "detail"_L1)
            backToList();
        else
            emit pageChangeRequested(u"epg"_s);
        return true;
    }
    if (key == Qt::Key_Left && m_view == "grid"_L1 && m_focused == 0) {
        if (!m_sidebarOpen) {
            m_sidebarOpen = true;
            emit sidebarChanged();
            emit requestOpenSidebars();
        } else {
            emit requestOpenMainSidebar();
        }
        return true;
    }
    return false;
}

void VodScreenModel::refreshHistory() {
    if (!m_playback || m_playlistId.isEmpty()) {
        m_history.clear();
        m_historyOrder.clear();
    } else {
        m_historyOrder.clear();
        for (const PlaybackRecord& r : m_playback->listRecentPlayback(m_playlistId, m_type))
            m_historyOrder << r.itemId;
        m_history = QSet<QString>(m_historyOrder.begin(), m_historyOrder.end());
    }
    if (m_categoryId == "history"_L1)
        applyList();
}

// ---- detail view and playback

const vod::Episode* VodScreenModel::selectedEpisode() const {
    if (!isSeries() || m_seasonIndex < 0 || m_seasonIndex >= m_seasons.size())
        return nullptr;
    const auto& episodes = m_seasons[m_seasonIndex].episodes;
    if (m_episodeIndex < 0 || m_episodeIndex >= episodes.size())
        return nullptr;
    return &episodes[m_episodeIndex];
}

QString VodScreenModel::selectedEpisodeId() const {
    const vod::Episode* e = selectedEpisode();
    return e ? e->id : QString();
}

QString VodScreenModel::focusedDownloadId() const {
    const VodItem* item = focusedItem();
    if (!item || m_playlistId.isEmpty())
        return {};
    if (!isSeries())
        return downloads::downloadKey({u"vod"_s, m_playlistId, item->id});
    const vod::Episode* e = selectedEpisode();
    if (!e)
        return {};
    return downloads::downloadKey({u"series"_s, m_playlistId, item->id, e->id});
}

const DownloadRecord* VodScreenModel::focusedDownload() const {
    const QString id = focusedDownloadId();
    if (id.isEmpty())
        return nullptr;
    for (const DownloadRecord& r : m_downloads)
        if (r.id == id)
            return &r;
    return nullptr;
}

QString VodScreenModel::remoteUrl() const {
    const VodItem* item = focusedItem();
    if (!item)
        return {};
    const auto record = providerRecord();
    if (!isSeries())
        return movieStreamUrl(record, MovieRef::fromJson(item->record), m_proxy);
    const vod::Episode* e = selectedEpisode();
    if (!e)
        return {};
    return episodeStreamUrl(record, EpisodeRef{e->id, e->extension, e->directSource}, m_proxy);
}

QString VodScreenModel::playbackUrl() const {
    return downloads::playableSource(remoteUrl(), focusedDownload());
}

QString VodScreenModel::focusedExtension() const {
    if (isSeries()) {
        const vod::Episode* e = selectedEpisode();
        return e ? e->extension : u"mp4"_s;
    }
    const QString ext = field(focusedItem(), "container_extension").toLower();
    return ext.isEmpty() ? u"mp4"_s : ext;
}

QString VodScreenModel::playLabel() const {
    if (downloads::opensExternally(focusedDownload()))
        return isSeries() ? u"Open downloaded episode"_s : u"Open downloaded file"_s;
    return isSeries() ? u"Play episode"_s : u"Play"_s;
}

QString VodScreenModel::downloadLabel() const {
    const DownloadRecord* r = focusedDownload();
    if (r) {
        const auto p = downloads::downloadPercent(*r);
        if (r->state == "ready"_L1)
            return u"Delete download"_s;
        if (r->interrupted)
            return p ? u"Resume download %1%"_s.arg(*p) : u"Resume download"_s;
        if (r->state == "downloading"_L1)
            return p ? u"Stop download %1%"_s.arg(*p) : u"Stop download"_s;
        return p ? u"Clean up download %1%"_s.arg(*p) : u"Clean up download"_s;
    }
    const QString probe = m_probe.value(focusedDownloadId());
    if (probe == "checking"_L1)
        return u"Checking download"_s;
    if (probe == "supported"_L1)
        return u"Download"_s;
    return u"Download unavailable"_s;
}

bool VodScreenModel::downloadEnabled() const {
    return focusedDownload() || m_probe.value(focusedDownloadId()) == "supported"_L1;
}

bool VodScreenModel::cleanUpOffered() const {
    const DownloadRecord* r = focusedDownload();
    return r && r->interrupted;
}

QString VodScreenModel::favoriteLabel() const {
    return m_favorites.contains(focusedItemId()) ? u"Remove from My list"_s : u"Add to My list"_s;
}

void VodScreenModel::play() {
    const VodItem* item = focusedItem();
    if (!item || !canPlay())
        return;
    if (m_playback) {
        PlaybackStart start;
        start.playlistId = m_playlistId;
        start.type = m_type;
        start.itemId = item->id;
        start.title = item->title;
        if (!item->poster.isEmpty())
            start.thumbnail = item->poster;
        if (const vod::Episode* e = selectedEpisode()) {
            start.childId = e->id;
            start.childTitle = e->title;
            start.season = e->season;
            start.episode = e->episodeNum;
        }
        m_playback->markPlaybackStarted(start);
    }
    refreshHistory();
    const DownloadRecord* r = focusedDownload();
    if (downloads::opensExternally(r)) {
        const QString path = *r->localPath;
        const QString warning =
            isSeries() ? u"failed to open downloaded episode"_s : u"failed to open downloaded movie"_s;
        QPointer<HostBridge> host = m_host;
        if (!host) {
            diag::warn(u"downloads"_s, warning);
            return;
        }
        QCoro::connect(host->invoke(u"open_path"_s, {{"path", path}}), this,
                       [warning](const CommandResult& result) {
                           if (!result)
                               diag::warn(u"downloads"_s, warning + u": "_s + result.error());
                       });
        return;
    }
    setView(u"player"_s);
}

void VodScreenModel::openExternally() {
    const QString url = playbackUrl();
    if (url.isEmpty())
        return;
    const DownloadRecord* r = focusedDownload();
    const bool local = downloads::isOfflinePlayable(r) && r->localPath;
    const QString warning =
        isSeries() ? u"failed to open episode externally"_s : u"failed to open movie externally"_s;
    const QString remote = remoteUrl();
    QPointer<HostBridge> host = m_host;
    if (!host) {
        diag::warn(u"downloads"_s, warning);
        return;
    }
    if (!local) {
        host->openStream(remote, titleText());
        return;
    }
    // A downloaded file that cannot be opened falls back to the stream it came from.
    QCoro::connect(host->invoke(u"open_path"_s, {{"path", *r->localPath}}), this,
                   [warning, remote, host, title = titleText()](const CommandResult& result) {
                       if (result)
                           return;
                       diag::warn(u"downloads"_s, warning + u": "_s + result.error());
                       if (host)
                           host->openStream(remote, title);
                   });
}

void VodScreenModel::cleanUpDownload() {
    if (cleanUpOffered())
        track(removeDownload(focusedDownloadId()));
}

void VodScreenModel::toggleFavorite() {
    const VodItem* item = focusedItem();
    if (!item)
        return;
    track(toggleFavoriteTask(m_playlistId, item->id, item->title, item->poster));
}

QCoro::Task<void> VodScreenModel::toggleFavoriteTask(QString playlistId, QString itemId, QString title,
                                                     QString poster) {
    QPointer<VodScreenModel> self = this;
    std::shared_ptr<AccountClient> account = m_account;
    const ContentType type = m_type;
    if (!account)
        co_return;
    SyncedRecords records(account);
    const Status done = co_await records.toggleFavorite(playlistId, itemId, type, title, poster);
    if (!done || !self || self->m_playlistId != playlistId)
        co_return;
    if (!self->m_favorites.remove(itemId))
        self->m_favorites.insert(itemId);
    auto cached = firstPageCache().find(self->cacheKey(playlistId));
    if (cached != firstPageCache().end())
        cached->favorites = self->m_favorites;
    if (self->m_categoryId == "my-list"_L1)
        self->applyList();
    emit self->detailChanged();
}

void VodScreenModel::openRequest(const QVariantMap& request) {
    const QString kind = request.value(u"kind"_s).toString();
    if (kind != (isSeries() ? "series"_L1 : "movie"_L1))
        return;
    const QString playlistId = request.value(u"playlistId"_s).toString();
    const QString itemId = request.value(u"streamId"_s).toString();
    if (!provider(playlistId) || itemId.isEmpty())
        return;
    // The item may lie beyond the loaded pages: show the provider's whole list, which holds it.
    ++m_generation;
    m_playlistId = playlistId;
    m_categoryId = u"all"_s;
    emit selectionChanged();
    emit categorySelected(m_playlistId, m_categoryId);
    if (!m_expanded.contains(playlistId))
        m_expanded << playlistId;
    persistSidebar();
    updateAccordion();
    refreshHistory();
    setLoading(true);
    track([](QPointer<VodScreenModel> self, QString playlistId, QString itemId, quint64 generation,
             ContentType type) -> QCoro::Task<void> {
        const QJsonArray streams = co_await catalog::getStreams(playlistId, type);
        QList<VodItem> items =
            co_await runOn(Pool::Compute, [type, streams] { return vod::makeItems(type, streams); });
        if (!self || self->m_generation != generation)
            co_return;
        self->m_loaded = items;
        self->m_hasMore = false;
        self->setLoading(false);
        self->applyList();
        const auto& shownItems = self->m_tiles.items();
        for (int i = 0; i < shownItems.size(); ++i)
            if (shownItems[i].id == itemId) {
                self->openTile(i);
                emit self->revealFocused();
                break;
            }
    }(this, playlistId, itemId, m_generation, m_type));
}

// ---- downloads

void VodScreenModel::reloadDownloads() {
    track(listDownloadsTask());
}

QCoro::Task<void> VodScreenModel::listDownloadsTask() {
    QPointer<VodScreenModel> self = this;
    const std::shared_ptr<DownloadClient> client = m_client;
    if (!client)
        co_return;
    const auto list = co_await client->listDownloads();
    if (!self)
        co_return;
    if (!list) {
        diag::warn(u"downloads"_s, u"failed to list downloads: "_s + list.error());
        co_return;
    }
    self->m_downloads = list.value();
    self->updateAccordion();
    self->applyList();
    self->probeFocused();
    emit self->downloadsChanged();
}

QCoro::Task<void> VodScreenModel::onProgress(QJsonObject entry) {
    QPointer<VodScreenModel> self = this;
    const std::shared_ptr<DownloadClient> client = m_client;
    const auto stored = co_await client->putHostEntry(entry);
    if (!self)
        co_return;
    if (!stored)
        diag::warn(u"downloads"_s, u"failed to store download progress: "_s + stored.error());
    co_await self->listDownloadsTask();
}

void VodScreenModel::probeFocused() {
    if (!m_host || !m_client)
        return;
    const QString id = focusedDownloadId();
    const QString url = remoteUrl();
    if (id.isEmpty() || url.isEmpty() || !downloads::isDownloadableFileUrl(url))
        return;
    const DownloadRecord* r = focusedDownload();
    if ((r && r->state == "ready"_L1) || m_probe.contains(id))
        return;
    m_probe.insert(id, u"checking"_s);
    emit detailChanged();
    track(probeTask(id, url));
}

QCoro::Task<void> VodScreenModel::probeTask(QString id, QString url) {
    QPointer<VodScreenModel> self = this;
    const std::shared_ptr<DownloadClient> client = m_client;
    const auto probe = co_await client->probeForDownload(url);
    if (!self)
        co_return;
    self->m_probe.insert(id, probe && downloads::isProbeDownloadable(probe.value()) ? u"supported"_s
                                                                                    : u"unsupported"_s);
    emit self->detailChanged();
}

void VodScreenModel::downloadAction() {
    const VodItem* item = focusedItem();
    if (!item || !m_client)
        return;
    const QString id = focusedDownloadId();
    const DownloadRecord* existing = focusedDownload();
    if (existing && !existing->interrupted) {
        if (existing->state == "downloading"_L1)
            track(stopDownload(*existing));
        else
            track(removeDownload(id));
        return;
    }
    // A second press before the list shows the first start must not start the id twice.
    if ((!existing && m_probe.value(id) != "supported"_L1) || DownloadClient::ownsTransfer(id))
        return;
    const QString url = remoteUrl();
    // A download left by an earlier run starts again under the same id and file name, so the host
    // continues its partial file; until its first event the last known progress shows.
    DownloadRecord record = existing ? *existing : DownloadRecord();
    record.id = id;
    record.type = kinds::toText(m_type);
    record.playlistId = m_playlistId;
    record.itemId = item->id;
    record.remoteUrl = url;
    record.state = u"downloading"_s;
    record.interrupted = false;
    record.error.reset();
    if (!existing)
        record.bytesDownloaded = 0;
    QJsonObject request{
        {"id", id}, {"url", url}, {"type", record.type}, {"playlistId", m_playlistId}, {"itemId", item->id}};
    if (const vod::Episode* e = selectedEpisode()) {
        record.episodeId = e->id;
        record.title = item->title + u" - "_s + e->title;
        request.insert("episodeId", e->id);
        request.insert("fileName", item->title + u"-"_s + e->title + u'.' + e->extension);
    } else {
        record.title = item->title;
        request.insert("fileName", item->title + u'.' + focusedExtension());
    }
    request.insert("title", record.title);
    track(startDownload(id, url, record, request));
}

QCoro::Task<void> VodScreenModel::startDownload(QString id, QString url, DownloadRecord record,
                                                QJsonObject request) {
    QPointer<VodScreenModel> self = this;
    const std::shared_ptr<DownloadClient> client = m_client;
    const DownloadClient::TransferClaim claim(id);
    const QString failure = isSeries() ? u"episode download failed"_s : u"movie download failed"_s;
    const auto probe = co_await client->probeForDownload(url);
    if (!self || client != self->m_client)
        co_return;
    if (!probe || !downloads::isProbeDownloadable(probe.value())) {
        self->m_probe.insert(id, u"unsupported"_s);
        emit self->detailChanged();
        co_return;
    }
    const DownloadProbeResult& p = probe.value();
    if (p.contentLength) {
        record.bytesTotal = static_cast<qint64>(*p.contentLength);
        request.insert("contentLength", static_cast<qint64>(*p.contentLength));
    }
    record.acceptsRanges = p.acceptsRanges;
    record.supportsResume = p.acceptsRanges;
    request.insert("acceptsRanges", p.acceptsRanges);
    if (p.etag) {
        record.etag = p.etag;
        request.insert("etag", *p.etag);
    }
    if (p.lastModified) {
        record.lastModified = p.lastModified;
        request.insert("lastModified", *p.lastModified);
    }
    record.updatedAt = client->now();
    const auto stored = co_await client->putDownloadRecord(record);
    if (!self)
        co_return;
    if (stored)
        record = stored.value();
    co_await self->listDownloadsTask();
    if (!self)
        co_return;
    // The outcome is stored even when the page has closed meanwhile, so the record does not stay
    // "downloading".
    const auto answer = co_await client->startHostDownload(request);
    DownloadRecord final = record;
    if (!answer) {
        diag::warn(u"downloads"_s, failure + u": "_s + answer.error());
        final.state = u"error"_s;
        final.error = answer.error().isEmpty() ? u"Download failed"_s : answer.error();
        final.updatedAt = client->now();
    } else if (!answer.value()) {
        final.state = u"error"_s;
        final.error = u"Download command returned no data"_s;
        final.updatedAt = client->now();
    } else {
        final = downloads::mergeDownloadResult(record, *answer.value(), client->now());
    }
    co_await client->putDownloadRecord(final);
    if (self)
        co_await self->listDownloadsTask();
}

QCoro::Task<void> VodScreenModel::stopDownload(DownloadRecord record) {
    QPointer<VodScreenModel> self = this;
    const std::shared_ptr<DownloadClient> client = m_client;
    const auto canceled = co_await client->cancelHostDownload(record.id);
    if (!self)
        co_return;
    if (!canceled)
        diag::warn(u"downloads"_s, u"failed to cancel download: "_s + canceled.error());
    record.state = u"canceled"_s;
    record.updatedAt = client->now();
    co_await client->putDownloadRecord(record);
    if (self)
        co_await self->listDownloadsTask();
}

QCoro::Task<void> VodScreenModel::removeDownload(QString id) {
    QPointer<VodScreenModel> self = this;
    const std::shared_ptr<DownloadClient> client = m_client;
    const auto deleted = co_await client->deleteHostDownload(id);
    if (!self)
        co_return;
    if (!deleted)
        diag::warn(u"downloads"_s, u"failed to delete download: "_s + deleted.error());
    co_await client->deleteDownloadRecord(id);
    if (!self)
        co_return;
    self->m_probe.remove(id);
    co_await self->listDownloadsTask();
}

// ---- series: seasons and episodes

QCoro::Task<void> VodScreenModel::loadEpisodes(QString playlistId, QString seriesId, quint64 generation) {
    QPointer<VodScreenModel> self = this;
    const QString key = playlistId + u':' + seriesId;
    const auto cached = seasonCache().constFind(key);
    if (cached != seasonCache().constEnd()) {
        m_seasons = *cached;
        m_episodesMessage.clear();
        selectLastEpisode();
        co_return;
    }
    const auto meta = provider(playlistId);
    const bool xtream = meta && meta->type == ProviderType::Xtream && meta->username &&
                        !meta->username->isEmpty() && meta->password && !meta->password->isEmpty();
    if (!xtream) {
        m_seasons.clear();
        m_episodesMessage = u"Episodes are only available for Xtream series playlists."_s;
        updateSeasonRows();
        co_return;
    }
    m_episodesLoading = true;
    emit detailChanged();
    const auto info = co_await getSeriesInfo(meta->url, *meta->username, *meta->password, seriesId);
    if (!self || self->m_episodesGeneration != generation)
        co_return;
    self->m_episodesLoading = false;
    if (!info) {
        self->m_seasons.clear();
        self->m_episodesMessage = info.error().isEmpty() ? u"Failed to load episodes."_s : info.error();
        self->updateSeasonRows();
        co_return;
    }
    self->m_seasons = vod::buildSeasons(info.value().value("episodes"_L1));
    seasonCache().insert(key, self->m_seasons);
    self->m_episodesMessage = self->m_seasons.isEmpty() ? u"No episodes found for this series."_s : QString();
    self->selectLastEpisode();
}

void VodScreenModel::selectLastEpisode() {
    m_seasonIndex = 0;
    m_episodeIndex = 0;
    if (m_playback) {
        const auto record = m_playback->getPlaybackState(m_playlistId, m_type, focusedItemId());
        if (record && record->childId) {
            for (int s = 0; s < m_seasons.size(); ++s)
                for (int e = 0; e < m_seasons[s].episodes.size(); ++e)
                    if (m_seasons[s].episodes[e].id == *record->childId) {
                        m_seasonIndex = s;
                        m_episodeIndex = e;
                    }
        }
    }
    updateSeasonRows();
    probeFocused();
}

void VodScreenModel::updateSeasonRows() {
    QList<QVariantMap> seasons;
    for (int i = 0; i < m_seasons.size(); ++i)
        seasons << QVariantMap{{u"label"_s, m_seasons[i].label}, {u"selected"_s, i == m_seasonIndex}};
    m_seasonRows.setRows(seasons);
    QList<QVariantMap> episodes;
    if (m_seasonIndex >= 0 && m_seasonIndex < m_seasons.size()) {
        const auto& list = m_seasons[m_seasonIndex].episodes;
        for (int i = 0; i < list.size(); ++i)
            episodes << QVariantMap{{u"number"_s, u"E%1"_s.arg(list[i].episodeNum)},
                                    {u"title"_s, list[i].title},
                                    {u"duration"_s, list[i].duration},
                                    {u"label"_s, u"E%1 %2"_s.arg(list[i].episodeNum).arg(list[i].title)},
                                    {u"selected"_s, i == m_episodeIndex}};
    }
    m_episodeRows.setRows(episodes);
    emit detailChanged();
}

void VodScreenModel::selectSeason(int index) {
    if (index < 0 || index >= m_seasons.size())
        return;
    m_seasonIndex = index;
    m_episodeIndex = 0;
    updateSeasonRows();
    probeFocused();
}

void VodScreenModel::selectEpisode(int index) {
    if (m_seasonIndex < 0 || m_seasonIndex >= m_seasons.size() || index < 0 ||
        index >= m_seasons[m_seasonIndex].episodes.size())
        return;
    m_episodeIndex = index;
    updateSeasonRows();
    probeFocused();
}

} // namespace kelora
