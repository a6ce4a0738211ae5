/*
 * Drives the movie and series screen: the selected provider and category, the items in the grid,
 * the focus, and what playback and downloads offer for it. setSelection is the usual way in: it
 * saves the choice, updates the sidebar and starts the loads. Coroutines fill m_loaded, and
 * applyList filters and sorts that into the tiles. The focus is an index into the tiles, from
 * which texts, addresses and download state are derived on request. Loads can outlast a choice or
 * the model itself, so they check a QPointer and a generation or playlist id before writing
 * results.
 */
#include "vod_screen_model.h"

#include "account/session_controller.h"
#include "account/synced_records.h"
#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "catalog/stream_index.h"
#include "host/host_bridge.h"
#include "loader/main_data_model.h"
#include "loader/vod_catalog.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "provider/stream_urls.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QUrl>
#include <chrono>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
using vod::VodItem;

// Returns to the event loop for 16 ms, about a frame at 60 Hz, so the view can draw before a
// loader goes on. The model may be gone or the choice changed afterwards, so callers check again.
QCoro::Task<> nextFrame() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(16));
}

QString idOf(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}
} // namespace

VodScreenModel::VodScreenModel(QObject* parent) : QObject(parent) {
    // Which providers stand open is decided in m_expanded and pushed down to the accordion, so its
    // own automatic expanding is switched off.
    m_accordion.setAutoExpandPlaylists(false);
    m_accordion.setExpandedPlaylists({});
    connect(&m_accordion, &PlaylistAccordionModel::playlistSelect, this, [this](const QString& id) {
        // setSelection adds the provider to m_expanded. If that stayed, the toggle that follows
        // the click would close the header again, so the earlier list is put back for the toggle
        // to work on.
        const QStringList before = m_expanded;
        setSelection(id, u"all"_s);
        m_expanded = before; // the header's own toggle follows
        m_accordion.setExpandedPlaylists(m_expanded);
        setFocusedIndex(0);
        setView(View::Grid);
    });
    // An opened provider shows its categories, so any that are not cached yet are requested right
    // after the new list is stored.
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
        // The record may have finished or gone since the row was drawn, so it is looked up again
        // and stopped only while it is running.
        if (const DownloadRecord* r = m_downloads.find(id); r && downloads::isRunning(*r))
            m_downloads.stop(*r);
    });
    // Records feed the sidebar's running downloads, the tile badges and the "downloaded" filter,
    // so a change has to pass through all of them before the focused item is probed again.
    connect(&m_downloads, &DownloadController::recordsChanged, this, [this] {
        updateAccordion();
        applyList();
        probeFocused();
        emit downloadsChanged();
    });
    connect(&m_downloads, &DownloadController::probeChanged, this, &VodScreenModel::detailChanged);
    connect(&m_downloads, &DownloadController::noticeChanged, this, &VodScreenModel::detailChanged);
    connect(&m_downloads, &DownloadController::settled, this, &VodScreenModel::settledChanged);
    connect(&m_series, &SeriesEpisodes::changed, this, [this] {
        emit detailChanged();
        emit focusChanged(); // the series' info may bring a backdrop
        // A request to play a series waits for its episodes and is picked up here. It is queued so
        // that it runs from the event loop and not in the middle of the series' own signal.
        if (m_pendingPlay && !m_series.loading())
            QMetaObject::invokeMethod(this, &VodScreenModel::playPending, Qt::QueuedConnection);
    });
    connect(&m_series, &SeriesEpisodes::selectionChanged, this, [this] {
        emit detailChanged();
        probeFocused();
    });
    // The unreachable reason is looked up by the selected playlist, so a new selection changes it
    // even when no provider's state did.
    connect(this, &VodScreenModel::selectionChanged, this, &VodScreenModel::unreachableChanged);
    updateSortOptions();
}

VodScreenModel::~VodScreenModel() = default;

// Keeps m_pending equal to the number of tracked tasks still running; an early co_return counts as
// an end too. The callback is bound to this model, so it does not run after the model is
// destroyed.
void VodScreenModel::track(QCoro::Task<void> task) {
    ++m_pending;
    QCoro::connect(std::move(task), this, [this] {
        --m_pending;
        emit settledChanged();
    });
}

// Polls every 5 ms until the model, its downloads and its series loader are idle. The pointer is
// tested first in the condition, so destroying the model during a wait ends the loop before a
// member is read.
QCoro::Task<void> VodScreenModel::settled() {
    QPointer<VodScreenModel> self = this;
    while (self && (self->busy() || self->m_downloads.busy() || self->m_series.busy()))
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

QString VodScreenModel::contentTypeText() const {
    return kinds::toText(m_type);
}

// Text other than "series" selects movies. Reloading is left to shown, which reads the sort mode
// and sidebar state stored for the type.
void VodScreenModel::setContentTypeText(const QString& type) {
    const ContentType t = type == "series"_L1 ? ContentType::Series : ContentType::Vod;
    if (t == m_type)
        return;
    m_type = t;
    emit contentTypeChanged();
    updateSortOptions();
}

void VodScreenModel::setDataModel(MainDataModel* data) {
    if (m_data == data)
        return;
    // Without this the old model's catalogue would go on driving the screen. The three senders are
    // separate objects, so each needs its own disconnect.
    if (m_data) {
        m_data->playlistsModel().disconnect(this);
        m_data->vodCatalog().disconnect(this);
        m_data->disconnect(this);
    }
    m_data = data;
    if (m_data) {
        connect(&m_data->playlistsModel(), &PlaylistsModel::playlistsChanged, this, [this] {
            // Before the screen is shown the change can be ignored, because shown rebuilds the
            // providers itself. Afterwards the order counts: repairProvider checks the selection
            // against the rebuilt list, and loadCategories then works on the selection it leaves.
            if (!m_shown)
                return;
            rebuildProviders();
            repairProvider();
            updateAccordion();
            loadCategories();
        });
        connect(&m_data->vodCatalog(), &VodCatalog::changed, this, &VodScreenModel::onCatalogueChanged);
        connect(m_data, &MainDataModel::unreachableChanged, this, &VodScreenModel::unreachableChanged);
    }
    emit servicesChanged();
}

void VodScreenModel::setSession(SessionController* session) {
    m_session = session;
    if (session)
        m_account = session->sharedClient();
    emit servicesChanged();
}

void VodScreenModel::setAccountClient(std::shared_ptr<AccountClient> client) {
    m_account = std::move(client);
}

void VodScreenModel::setHost(HostBridge* bridge) {
    if (m_host == bridge)
        return;
    m_host = bridge;
    m_downloads.setHost(bridge);
    emit servicesChanged();
}

void VodScreenModel::setSettings(Settings* settings) {
    if (m_settings == settings)
        return;
    m_settings = settings;
    // The store is built on the settings object it is given, so the two are replaced together.
    // Without settings there is no store, which is why users of m_playback test it first.
    m_playback = settings ? std::make_unique<PlaybackStateStore>(*settings) : nullptr;
    emit servicesChanged();
}

// The state is only kept here; restoreSelection reads it the next time shown runs.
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

// Without a data model the screen works on a catalogue of its own, so callers need no null check.
// A coroutine keeps the result in a QPointer, since the data model can go away during a wait.
VodCatalog& VodScreenModel::catalog() {
    return m_data ? m_data->vodCatalog() : m_ownCatalog;
}

// No value means the categories have not been read yet, while an empty array means that the
// provider has none. repairCategory depends on that difference before it gives up a selected
// category.
std::optional<QJsonArray> VodScreenModel::cachedCategories(const QString& playlistId) const {
    return catalog().cachedCategories(playlistId, m_type);
}

// A refresh brought a provider's new catalogue: what the screen shows of it is read again.
void VodScreenModel::onCatalogueChanged(const QString& playlistId) {
    if (!m_shown || !provider(playlistId))
        return;
    loadCategories();
    if (playlistId != m_playlistId)
        return;
    // onProviderChanged returns at once for the provider named in this marker. Clearing it makes
    // the same provider's first page be taken from the refreshed catalogue.
    m_warmupFor.clear();
    onProviderChanged();
    repairCategory();
    loadPage();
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

QString VodScreenModel::unreachableReason() const {
    return m_data && !m_playlistId.isEmpty() ? m_data->providerData().unreachable().value(m_playlistId)
                                             : QString();
}

bool VodScreenModel::retrying() const {
    return m_data && m_data->retrying().contains(m_playlistId);
}

QString VodScreenModel::providerName() const {
    const auto p = provider(m_playlistId);
    return p ? p->name : QString();
}

void VodScreenModel::retryProvider() {
    if (m_data && !m_playlistId.isEmpty())
        m_data->retry(m_playlistId);
}

QStringList VodScreenModel::providerIds() const {
    QStringList ids;
    for (const ProviderMeta& p : m_providers)
        ids << p.id;
    return ids;
}

// Every provider is listed; one without items of the type is shown but not opened on its own.
void VodScreenModel::rebuildProviders() {
    m_providers.clear();
    if (!m_data)
        return;
    for (const ProviderMeta& p : m_data->playlists())
        m_providers << p;
}

// A known count decides. Without one an Xtream provider is assumed to have items and another type
// is not, so firstWithItems passes over the latter.
bool VodScreenModel::hasItems(const QString& playlistId) const {
    const auto p = provider(playlistId);
    if (!p)
        return false;
    const auto count = isSeries() ? p->series_count : p->vod_count;
    if (count)
        return *count > 0;
    return p->type == ProviderType::Xtream;
}

QString VodScreenModel::firstWithItems() const {
    for (const ProviderMeta& p : m_providers)
        if (hasItems(p.id))
            return p.id;
    return {};
}

// ---- selection and the stored sidebar state

void VodScreenModel::shown() {
    // The flag stays off during the restore, so persistSidebar cannot overwrite the stored state
    // with a half-restored one and setSelection starts no loads. It goes on once repairProvider
    // has settled the provider; then the result is saved and the loading begins.
    m_shown = false;
    if (m_settings) {
        m_sortMode = vod::sortModeFromId(m_settings->sortMode(m_type)).value_or(vod::SortMode::TitleAsc);
        emit sortChanged();
    }
    if (!m_downloads.subscribe() && m_host)
        diag::warn(u"downloads"_s, u"failed to subscribe to progress"_s);
    rebuildProviders();
    restoreSelection();
    repairProvider();
    m_shown = true;
    persistSidebar();
    refreshHistory();
    updateAccordion();
    loadCategories();
    // Has to follow loadCategories and come before loadPage: with cached categories, one that no
    // longer exists is replaced by "all" before the page is asked for.
    repairCategory();
    onProviderChanged();
    loadPage();
    reloadDownloads();
    // The screen does not wait for the proxy. remoteUrl uses m_proxy, so the signal makes the view
    // ask for the addresses again once it is known.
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
    const QString shellPlaylist = idOf(m_sectionState.value(u"selectedPlaylistId"_s));
    const QString shellCategory = idOf(m_sectionState.value(u"selectedCategoryId"_s));
    // The choice of this run stands unless the provider is known to have nothing of the type; the
    // one stored by an earlier run only when the provider has items; else the first that has.
    const auto knownEmpty = [&](const QString& id) {
        // A provider that is no longer listed counts as empty, but a missing count does not. This
        // is looser than hasItems, which turns down a provider other than Xtream when its count is
        // unknown.
        const auto p = provider(id);
        const auto count = !p ? std::nullopt : isSeries() ? p->series_count : p->vod_count;
        return !p || (count && *count == 0);
    };
    QString playlist;
    if (!shellPlaylist.isEmpty() && !knownEmpty(shellPlaylist))
        playlist = shellPlaylist;
    else if (!storedPlaylist.isEmpty() && hasItems(storedPlaylist))
        playlist = storedPlaylist;
    else
        playlist = firstWithItems();
    // The category is not checked here, because the provider's categories may not be loaded yet.
    // repairCategory replaces an unknown one as soon as they are.
    const QString category = !shellCategory.isEmpty()    ? shellCategory
                             : !storedCategory.isEmpty() ? storedCategory
                                                         : u"all"_s;
    m_playlistId = playlist;
    m_categoryId = category;
    // A stored list is taken as it is, even when empty. repairProvider later goes through
    // setSelection, which adds the selected provider if it is missing.
    m_expanded =
        m_stateStored ? storedExpanded : (playlist.isEmpty() ? QStringList() : QStringList{playlist});
    m_scrollTop = storedScroll;
    m_accordion.setInitialScrollTop(m_scrollTop);
    m_warmupFor.clear();
    emit selectionChanged();
}

// Makes the selection fit the current providers. With none listed, selection and expansion are
// cleared; a listed provider is confirmed; a vanished or absent one gives way to the first that
// has items, or to no selection if none has. The category is passed on as it is and left for
// repairCategory.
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
    if (!m_playlistId.isEmpty() && ids.contains(m_playlistId)) {
        setSelection(m_playlistId, m_categoryId); // reports and expands
        return;
    }
    const QString first = firstWithItems();
    if (!first.isEmpty()) {
        setSelection(first, m_categoryId);
    } else if (!m_playlistId.isEmpty()) {
        m_playlistId.clear();
        emit selectionChanged();
        persistSidebar();
    }
}

// An unchanged pair is still reported, expanded and saved, but only a changed one reloads, and
// only while the screen is shown. An empty provider or category is stored without being reported,
// which is why categorySelected listeners see complete pairs from here.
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
    // The descriptors are replaced at once, from an empty array if need be, so the heading and
    // maybeLoadMore do not work with the previous provider's categories.
    m_descriptors = vod::descriptors(m_type, cachedCategories(m_playlistId).value_or(QJsonArray()));
    updateAccordion();
    if (!m_shown)
        return;
    if (providerChanged) {
        refreshHistory();
        onProviderChanged();
    }
    loadCategories();
    // This may call setSelection again with "all". The recursion ends there, because "all" is in
    // each descriptor list, and the loadPage below then raises the generation, so the page task of
    // the inner call gives up.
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

// Does nothing until shown has finished restoring. The state is stored per content type, so movies
// and series keep separate selections, expansions and scroll positions.
void VodScreenModel::persistSidebar() {
    if (!m_settings || !m_shown)
        return;
    m_settings->setSidebarState(m_type, {m_playlistId, m_categoryId, m_expanded, m_scrollTop});
}

void VodScreenModel::selectProvider(const QString& playlistId) {
    // Category ids belong to one provider, so a change of provider starts from "all" and does not
    // carry the old id over.
    setSelection(playlistId, u"all"_s);
    setFocusedIndex(0);
    setView(View::Grid);
}

void VodScreenModel::selectCategory(const QString& playlistId, const QString& categoryId) {
    setSelection(playlistId, categoryId);
    setFocusedIndex(0);
    setView(View::Grid);
    m_sidebarOpen = false;
    emit sidebarChanged();
    emit requestCloseSidebars();
}

// ---- categories

void VodScreenModel::loadCategories() {
    QStringList wanted;
    if (!m_playlistId.isEmpty())
        wanted << m_playlistId;
    // The selected provider is already first in the list. Expanded ids can be left over from a
    // provider that was removed, so they are checked against the current ones.
    for (const QString& id : m_expanded)
        if (!wanted.contains(id) && provider(id))
            wanted << id;
    for (const QString& id : wanted) {
        // The set keeps a second call from starting the same read while one is under way;
        // loadCategoriesFor takes the id out again when the answer is in.
        if (cachedCategories(id) || m_loadingCategories.contains(id))
            continue;
        m_loadingCategories.insert(id);
        track(loadCategoriesFor(id));
    }
    updateAccordion();
}

QCoro::Task<void> VodScreenModel::loadCategoriesFor(QString playlistId) {
    QPointer<VodScreenModel> self = this;
    // Type, catalogue and account are taken before the first wait, because the members can change,
    // or the model can be gone, by the time a step returns.
    const ContentType type = m_type;
    QPointer<VodCatalog> from = &catalog();
    std::shared_ptr<AccountClient> account = m_account;
    co_await nextFrame();
    if (!self || !from)
        co_return;
    const QJsonArray categories = co_await from->categories(playlistId, type, account);
    if (!self)
        co_return;
    // Has to come before updateAccordion, which reports the ids still in this set as loading.
    self->m_loadingCategories.remove(playlistId);
    if (playlistId == self->m_playlistId) {
        self->m_descriptors = vod::descriptors(type, categories);
        self->repairCategory();
    }
    self->updateAccordion();
}

// Rebuilds the descriptors and falls back to "all" when the selected category is not among them.
// Until the provider's categories are loaded, its own ones are missing from the list, so the
// selection is left alone; otherwise a restored category would be lost at start-up.
void VodScreenModel::repairCategory() {
    const auto cached = cachedCategories(m_playlistId);
    const bool loaded = cached.has_value();
    m_descriptors = vod::descriptors(m_type, cached.value_or(QJsonArray()));
    bool found = false;
    for (const auto& d : m_descriptors)
        found = found || d.id == m_categoryId;
    if (!found && loaded && !m_playlistId.isEmpty())
        setSelection(m_playlistId, u"all"_s);
    else
        emit listChanged(); // the heading names the descriptor
}

// Rebuilds the whole sidebar content from the model's state on each call, so callers only change
// that state and call this. A provider without cached categories gets no entry in the category
// map, and only running downloads of the current type are listed.
void VodScreenModel::updateAccordion() {
    QList<AccordionPlaylist> playlists;
    QHash<QString, QList<AccordionCategory>> categories;
    QHash<QString, QList<AccordionDownload>> downloads;
    for (const ProviderMeta& p : m_providers) {
        playlists << AccordionPlaylist{p.id, p.name};
        if (const auto cached = cachedCategories(p.id)) {
            QList<AccordionCategory> list;
            for (const auto& d : vod::descriptors(m_type, *cached))
                list << AccordionCategory{d.id, d.name};
            categories.insert(p.id, list);
        }
    }
    for (const DownloadRecord& r : m_downloads.records()) {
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

// Puts up the first page of a newly selected provider, once per provider, with m_warmupFor as the
// marker. A cached page fills the list only when "all" is selected, since it is not limited to a
// category. Without a cached page the list is emptied first, so the previous provider's tiles do
// not stay, and loadWarmup fetches one.
void VodScreenModel::onProviderChanged() {
    const QString playlistId = m_playlistId;
    if (playlistId.isEmpty() || m_warmupFor == playlistId)
        return;
    m_warmupFor = playlistId;
    if (const auto cached = catalog().cachedFirstPage(playlistId, m_type)) {
        if (m_categoryId == "all"_L1) {
            m_loaded = vod::makeItems(m_type, cached->streams);
            m_hasMore = cached->hasMore;
            m_favorites = cached->favorites;
            applyList();
        }
        return;
    }
    m_loaded.clear();
    m_favorites.clear();
    applyList();
    track(loadWarmup(this, &catalog(), playlistId, m_type, m_account));
}

// Static, with everything it needs as values: the screen may be gone when a step returns.
QCoro::Task<void> VodScreenModel::loadWarmup(QPointer<VodScreenModel> self, QPointer<VodCatalog> from,
                                             QString playlistId, ContentType type,
                                             std::shared_ptr<AccountClient> account) {
    co_await nextFrame();
    if (!self || !from)
        co_return;
    const auto page = co_await from->firstPage(playlistId, type, account, pageSize);
    // A failure here only costs the early display, because loadPage reads the list on its own.
    if (!page) {
        diag::warn(type == ContentType::Series ? u"series"_s : u"movies"_s,
                   type == ContentType::Series ? u"failed to load series cache"_s
                                               : u"failed to load VOD cache"_s);
        co_return;
    }
    const QJsonArray streams = page.value().streams;
    QList<VodItem> items =
        co_await runOn(Pool::Compute, [type, streams] { return vod::makeItems(type, streams); });
    // Favourites and items belong to one provider, so a result for a provider that is no longer
    // selected is dropped.
    if (!self || self->m_playlistId != playlistId)
        co_return;
    self->m_favorites = page.value().favorites;
    // loadPage runs at the same time and may have got further, so this page is used only if it
    // holds more than the list does. It also stays out while a next page is on its way, because
    // that page was requested at an offset matching the current list.
    if (self->m_categoryId == "all"_L1 && self->m_loaded.size() < items.size() && !self->m_loadingMore) {
        self->m_loaded = items;
        self->m_hasMore = page.value().hasMore;
    }
    self->applyList();
}

// Raising the generation makes older page tasks give up at their next check. A loadMoreTask that
// gives up returns before it clears m_loadingMore, so the flag is reset here; left set, it would
// block maybeLoadMore for the new list.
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
        // The selected id is text, but the provider may have sent it as a number or a string. The
        // page query gets the provider's own value, since 5 and "5" differ in JSON although both
        // match the selection "5".
        for (const QJsonValue& c : cachedCategories(playlistId).value_or(QJsonArray())) {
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
    // The favourites have to be in place before the items, because applyList filters "my-list" by
    // them. Without an account the set is empty.
    self->m_favorites = favorites;

    // Only an Xtream provider with both a user name and a password can be asked for a category;
    // others are read from the stored catalogue.
    const bool xtream = meta && meta->type == ProviderType::Xtream && meta->username &&
                        !meta->username->isEmpty() && meta->password && !meta->password->isEmpty();
    const QString failed =
        type == ContentType::Series ? u"failed to load series page"_s : u"failed to load VOD page"_s;
    QList<VodItem> items;
    bool hasMore = false;
    // A panel that does not answer: the category comes from the cached catalogue instead.
    const auto fetched = !special && !all && xtream
                             ? co_await VodCatalog::categoryItems(*meta, type, categoryId)
                             : Result<QJsonArray>::fail({});
    // The empty failure above also stands for "nothing was requested", so the conditions are
    // repeated here to warn only when a real request failed.
    if (!special && !all && xtream && !fetched)
        diag::warn(area, failed + u": "_s + fetched.error());
    if (!self || self->m_generation != generation)
        co_return;
    if (fetched) {
        const QJsonArray records = fetched.value();
        items = co_await runOn(Pool::Compute, [type, records] { return vod::makeItems(type, records); });
        if (!self || self->m_generation != generation)
            co_return;
        // The first 24 at once, then the rest a chunk per frame.
        self->m_loaded = items.mid(0, firstPageSize);
        // The panel answers with the whole category, so there is no next page for maybeLoadMore to
        // ask for.
        self->m_hasMore = false;
        self->m_appending = items.size() > firstPageSize;
        self->setLoading(false);
        self->applyList();
        // Starts where the first part ended, and mid shortens the last chunk by itself. A new
        // selection raises the generation, so the check after each frame stops the loop before old
        // items reach the new list. m_appending stays true until the last chunk is in.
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
    // Favourite, watched and downloaded items can lie anywhere in the catalogue, so the whole of
    // it is read and applyList does the filtering. One page would miss those further down.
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
            // The loading state has to end on failure too, but only if no newer load has taken it
            // over.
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
    // The focus may already be near the end of a short first page; without this call nothing would
    // be fetched until it moves.
    self->maybeLoadMore();
}

// Asks for the next page when the focus comes near the end of what is loaded. One request runs at
// a time, and none starts during a first load, because the offset is the number of items loaded so
// far.
void VodScreenModel::maybeLoadMore() {
    if (m_loadingMore || m_loading || !m_hasMore || m_playlistId.isEmpty())
        return;
    // Only "all" and the provider's own categories are read by offset; the special lists were
    // loaded whole.
    bool pageable = m_categoryId == "all"_L1;
    for (const auto& d : m_descriptors)
        pageable = pageable || (d.id == m_categoryId && d.kind == "provider"_L1);
    // Were the distance 20 and 100 items loaded, index 79 would still return here and index 80
    // would start a request.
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
        // As in loadPageTask, the text id is exchanged for the provider's own value, so a numeric
        // category id is queried as a number. If the categories are not cached, the text is used.
        for (const QJsonValue& c : self->cachedCategories(playlistId).value_or(QJsonArray())) {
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
        // Paging ends after a failure, so the same request is not repeated with each move of the
        // focus. The next page load sets the flag anew.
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

// Derives the tiles from m_loaded without changing it: filter by category, sort, hand over, then
// bring the focus back into range. Changes to the loaded items, favourites, history, downloads or
// sort mode show up in the grid once this has run.
void VodScreenModel::applyList() {
    const QString type = kinds::toText(m_type);
    QSet<QString> downloaded;
    QHash<QString, QString> badges;
    QHash<QString, bool> badgeReady;
    for (const DownloadRecord& r : m_downloads.records()) {
        // The matching below uses the item id alone, and another provider or the other type may
        // use the same id, so their records are skipped first.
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
    // Looks at the filtered list, so duration sorting is offered only if an item in the current
    // category has a readable duration. An empty list counts as having none.
    m_durationOffered = std::any_of(list.begin(), list.end(), [](const VodItem& i) {
        return vod::durationMinutes(i.duration).has_value();
    });
    // A duration mode that is no longer offered would leave the menu without a current entry, so
    // the mode falls back to title and the change is stored.
    if (vod::sortsByDuration(m_sortMode) && !m_durationOffered) {
        m_sortMode = vod::SortMode::TitleAsc;
        if (m_settings && m_shown)
            m_settings->setSortMode(m_type, vod::sortModeId(m_sortMode));
        emit sortChanged();
    }
    // History ignores the sort mode and keeps the order in which listRecentPlayback gave the ids.
    // An id at place 3 gets rank 3, and one without a rank would go last through INT_MAX.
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
    // With no tiles this is 0, so the focus is 0 and not -1; focusedItem then finds the index out
    // of range and returns null.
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

// Passing focus moves the model's focus for movies only. A series keeps its focused item, and with
// it the loaded episodes, until a tile is opened or the index is set directly.
void VodScreenModel::tileFocused(int index) {
    if (!isSeries())
        setFocusedIndex(index);
}

// Points into the tile list, so the result is good only until the tiles are set again. Copy what
// is needed before a wait or before a call that may reach applyList.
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
    // The index counts from 0 and the text from 1: index 4 of 30 shows "5 / 30".
    return u"%1 / %2"_s.arg(std::min(m_focused + 1, count)).arg(count);
}

// Outside the grid the backdrop from the details comes first. Otherwise the search runs from the
// focused tile to the end and then from the start, so a tile without a picture borrows the next
// one found. The result is empty only when no tile has a picture.
QString VodScreenModel::heroImage() const {
    if (m_view != View::Grid)
        if (const QString backdrop = details().backdrop; !backdrop.isEmpty())
            return backdrop;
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
// Reads the record directly, for values VodItem has no field for. A null item gives an empty text,
// so the getters below can pass focusedItem on unchecked.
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
    // Empty parts are left out before joining, so no separator stands alone: a year and a genre
    // without a duration give "1995 • Drama".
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

void VodScreenModel::setView(View view) {
    if (m_view == view)
        return;
    // Noted before m_view is overwritten, because only leaving the player calls for a new history.
    const bool leftPlayer = m_view == View::Player;
    m_view = view;
    emit viewChanged();
    emit focusChanged(); // the hero follows the view
    // The closing player saves its last position first.
    if (leftPlayer)
        QMetaObject::invokeMethod(this, &VodScreenModel::refreshHistory, Qt::QueuedConnection);
}

void VodScreenModel::openTile(int index) {
    if (index < 0 || index >= m_tiles.count())
        return;
    // The index was checked above and is set directly. It is announced before the view changes, so
    // the detail view opens on the new item and not on the one focused before.
    m_focused = index;
    emit focusChanged();
    if (isSeries()) {
        setView(View::Detail);
        const QString seriesId = focusedItemId();
        // The last argument looks up the stored playback when the loader asks for it. Both ids are
        // captured by value, since the selection may have moved on by then.
        m_series.load(catalog(), provider(m_playlistId), seriesId,
                      [this, playlistId = m_playlistId, seriesId]() -> std::optional<PlaybackRecord> {
                          return m_playback ? m_playback->getPlaybackState(playlistId, m_type, seriesId)
                                            : std::nullopt;
                      });
    } else {
        setView(View::Detail);
        loadDetails();
    }
    emit detailChanged();
    emit focusChanged();
    maybeLoadMore();
    probeFocused();
}

// Built anew on each call from whatever info is cached. Before the answer is there an empty object
// stands in, so the view starts with the catalogue's fields and fills up when loadDetails emits
// detailChanged.
vod::Details VodScreenModel::details() const {
    const VodItem* item = focusedItem();
    if (!item)
        return {};
    if (isSeries())
        return vod::seriesDetails(*item,
                                  catalog().cachedSeriesInfo(m_playlistId, item->id).value_or(QJsonObject()));
    return vod::movieDetails(*item,
                             catalog().cachedMovieInfo(m_playlistId, item->id).value_or(QJsonObject()));
}

void VodScreenModel::loadDetails() {
    const VodItem* item = focusedItem();
    const auto meta = provider(m_playlistId);
    // Raised even when nothing will be loaded, so an answer still on its way for the item opened
    // before cannot touch the loading flag of this one.
    const quint64 generation = ++m_detailsGeneration;
    m_detailsLoading = false;
    if (!item || !meta || isSeries() || catalog().cachedMovieInfo(m_playlistId, item->id))
        return;
    const bool xtream = meta->type == ProviderType::Xtream && meta->username && !meta->username->isEmpty() &&
                        meta->password && !meta->password->isEmpty();
    if (!xtream)
        return; // an M3U entry shows what it has
    m_detailsLoading = true;
    // The lambda captures nothing and gets all it needs as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda, which is gone after this
    // statement while the coroutine is still waiting.
    track([](QPointer<VodScreenModel> self, QPointer<VodCatalog> from, ProviderMeta meta, QString movieId,
             quint64 generation) -> QCoro::Task<void> {
        if (!from)
            co_return;
        const auto info = co_await from->movieInfo(meta, movieId);
        if (!info)
            diag::warn(u"movies"_s, u"failed to load movie info: "_s + info.error());
        if (!self || self->m_detailsGeneration != generation)
            co_return;
        self->m_detailsLoading = false;
        emit self->detailChanged();
        emit self->focusChanged();
    }(this, &catalog(), *meta, item->id, generation));
}

void VodScreenModel::openTrailer() {
    const QString address = details().trailer;
    if (address.isEmpty() || !m_host)
        return;
    QCoro::connect(m_host->invoke(u"open_url"_s, {{"url", address}}), this, [](const CommandResult& result) {
        if (!result)
            diag::warn(u"movies"_s, u"failed to open the trailer: "_s + result.error());
    });
}

void VodScreenModel::backToList() {
    setView(View::Grid);
    emit revealFocused();
}

void VodScreenModel::closePlayer() {
    if (m_view == View::Player)
        setView(View::Detail);
}

void VodScreenModel::setSortMode(vod::SortMode mode) {
    if (mode == m_sortMode)
        return;
    m_sortMode = mode;
    if (m_settings)
        m_settings->setSortMode(m_type, vod::sortModeId(m_sortMode));
    emit sortChanged();
    applyList();
}

void VodScreenModel::setSortMenuOpen(bool open) {
    if (m_sortMenuOpen == open)
        return;
    m_sortMenuOpen = open;
    emit sortChanged();
}

void VodScreenModel::chooseSortMode(vod::SortMode mode) {
    setSortMode(mode);
    setSortMenuOpen(false);
}

// Leaves out the duration modes while no listed item has a duration. applyList calls this after it
// has settled both that flag and the mode, so the row marked as current is one that is offered.
void VodScreenModel::updateSortOptions() {
    QList<QVariantMap> rows;
    for (const auto& m : vod::sortOptions()) {
        if (vod::sortsByDuration(m.mode) && !m_durationOffered)
            continue;
        rows << QVariantMap{{u"modeId"_s, m.id},
                            {u"mode"_s, QVariant::fromValue(m.mode)},
                            {u"label"_s, m.label},
                            {u"current"_s, m.mode == m_sortMode}};
    }
    m_sortOptions.setRows(rows);
}

// Returns true when the key was used. The layers are tested from the inside out, sort menu,
// player, then detail view or grid, so one press of Escape or Backspace closes one layer. While
// the menu or the player is open, other keys are reported as unused.
bool VodScreenModel::handleKey(int key) {
    const bool back = key == Qt::Key_Escape || key == Qt::Key_Backspace;
    if (m_sortMenuOpen) {
        if (back) {
            setSortMenuOpen(false);
            return true;
        }
        return false;
    }
    if (m_view == View::Player) {
        if (back) {
            closePlayer();
            return true;
        }
        return false;
    }
    if (back) {
        if (m_view == View::Detail)
            backToList();
        else
            emit guideRequested();
        return true;
    }
    // Left on the first tile leaves the grid. The first press opens this screen's sidebar; a
    // further one, with it already open, asks for the main sidebar.
    if (key == Qt::Key_Left && m_view == View::Grid && m_focused == 0) {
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
    m_series.refreshWatched();
    if (!m_playback || m_playlistId.isEmpty()) {
        m_history.clear();
        m_historyOrder.clear();
    } else {
        // The list keeps the order for ranking and the set answers the filter in applyList, so
        // both are filled from the same records and have to change together.
        m_historyOrder.clear();
        for (const PlaybackRecord& r : m_playback->listRecentPlayback(m_playlistId, m_type))
            m_historyOrder << r.itemId;
        m_history = QSet<QString>(m_historyOrder.begin(), m_historyOrder.end());
    }
    refreshContinue();
    // Only the history category depends on these ids, so other lists are not rebuilt.
    if (m_categoryId == "history"_L1)
        applyList();
}

// ---- detail view and playback

const vod::Episode* VodScreenModel::selectedEpisode() const {
    return isSeries() ? m_series.selected() : nullptr;
}

QString VodScreenModel::selectedEpisodeId() const {
    const vod::Episode* e = selectedEpisode();
    return e ? e->id : QString();
}

// Builds the key under which a download is stored: provider and item for a movie, with the episode
// id added for a series. downloadAction starts downloads under the same key, which is how
// focusedDownload finds them again. It is empty without a focused item or, for a series, without a
// selected episode.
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
    return id.isEmpty() ? nullptr : m_downloads.find(id);
}

// Gives the provider's address even if a download exists; playbackUrl chooses between the two.
// Keeping them apart lets downloadAction and the fallback in openExternally use the remote
// address.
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

// A finished download plays in the app's own player whatever its container; another program is
// the secondary choice.
QString VodScreenModel::playLabel() const {
    return isSeries() ? u"Play episode"_s : u"Play"_s;
}

QString VodScreenModel::externalLabel() const {
    return downloads::isOfflinePlayable(focusedDownload()) ? u"Open with another app"_s
                                                           : u"Open in external player"_s;
}

// A record decides the text before the probe does. The interrupted test stands ahead of
// "downloading", so a broken-off download offers to resume whatever state it still carries;
// remaining states offer a clean-up. downloadAction branches on the same fields, so text and
// action have to be changed together.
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
    const QString probe = m_downloads.probeText(focusedDownloadId());
    if (probe == "checking"_L1)
        return u"Checking download"_s;
    if (probe == "supported"_L1)
        return u"Download"_s;
    return u"Download unavailable"_s;
}

// With a record there is something to stop, resume or remove, so the probe matters only for an
// item that has none.
bool VodScreenModel::downloadEnabled() const {
    return focusedDownload() ||
           m_downloads.probe(focusedDownloadId()) == DownloadController::Probe::Supported;
}

// The main action of an interrupted download is to resume it, so removing it needs this separate
// offer.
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
        // For a series the item is the series and the episode goes in as its child, so the history
        // lists one entry under the series id that applyList can match.
        if (const vod::Episode* e = selectedEpisode()) {
            start.childId = e->id;
            start.childTitle = e->title;
            start.season = e->season;
            start.episode = e->episodeNum;
        }
        // Stored before refreshHistory reads the store, so the history and the continue row
        // already include this start.
        m_playback->markPlaybackStarted(start);
    }
    refreshHistory();
    setView(View::Player);
}

void VodScreenModel::openExternally() {
    const QString url = playbackUrl();
    if (url.isEmpty())
        return;
    const DownloadRecord* r = focusedDownload();
    const bool local = downloads::isOfflinePlayable(r) && r->localPath;
    const QString warning =
        isSeries() ? u"failed to open episode externally"_s : u"failed to open movie externally"_s;
    // Taken now because the answer from the host comes later, when the focus may be on another
    // item and the record pointer may no longer be good.
    const QString remote = remoteUrl();
    QPointer<HostBridge> host = m_host;
    if (!host) {
        diag::warn(u"downloads"_s, warning);
        return;
    }
    // Without a playable local file the provider's address is handed to the host, and there is
    // nothing further to fall back to.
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
        m_downloads.remove(focusedDownloadId());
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
    // The set changes only after the account has accepted the toggle, so a failed call leaves the
    // label as it was. m_favorites belongs to the selected provider, so a late answer for another
    // one is dropped.
    if (!done || !self || self->m_playlistId != playlistId)
        co_return;
    // remove reports whether the id was there, so a listed item is taken out and an unlisted one
    // is added.
    if (!self->m_favorites.remove(itemId))
        self->m_favorites.insert(itemId);
    // The cached first page carries favourites as well; without this, onProviderChanged would
    // bring the old set back.
    self->catalog().setFavorites(playlistId, type, self->m_favorites);
    if (self->m_categoryId == "my-list"_L1)
        self->applyList();
    emit self->detailChanged();
}

// A request of the other kind, for an unknown provider or without an item id is ignored.
// "streamId" also carries the id of a series.
void VodScreenModel::openRequest(const QVariantMap& request) {
    const QString kind = request.value(u"kind"_s).toString();
    if (kind != (isSeries() ? "series"_L1 : "movie"_L1))
        return;
    const QString playlistId = request.value(u"playlistId"_s).toString();
    const QString itemId = request.value(u"streamId"_s).toString();
    if (!provider(playlistId) || itemId.isEmpty())
        return;
    openItem(playlistId, itemId, request.value(u"play"_s).toBool(), request.value(u"episodeId"_s).toString());
}

void VodScreenModel::openItem(const QString& playlistId, const QString& itemId, bool playAfter,
                              const QString& episodeId) {
    // A new request replaces one that is still waiting, so an earlier item cannot start playing
    // later.
    m_pendingPlay.reset();
    if (playAfter)
        m_pendingPlay = PendingPlay{itemId, episodeId};
    // Already among the tiles: open it there.
    if (playlistId == m_playlistId && !m_loading) {
        // These tiles are searched only while nothing is loading, since a list about to be
        // replaced could lose the item again.
        const auto& shownItems = m_tiles.items();
        for (int i = 0; i < shownItems.size(); ++i)
            if (shownItems[i].id == itemId) {
                openTile(i);
                emit revealFocused();
                // A movie starts here at once. A series whose episodes are still loading keeps the
                // request, and the handler of its changed signal calls this again.
                playPending();
                return;
            }
    }
    // The item may lie beyond the loaded pages: show the provider's whole list, which holds it.
    ++m_generation;
    // The members are set directly, because setSelection would start a page load of its own that
    // competes with the full read below.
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
        // A selection made during the read raises the generation, so the full list is then dropped
        // and does not replace what the user chose.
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
                self->playPending();
                co_return;
            }
        // The item is not in the catalogue: the request is dropped and the full list stays on
        // screen.
        self->m_pendingPlay.reset();
    }(this, playlistId, itemId, m_generation, m_type));
}

// A series plays once its episodes are there, at the episode asked for.
void VodScreenModel::playPending() {
    // The focus has moved to another item since the request was made, so the request is dropped
    // and nothing starts that the user has left.
    if (!m_pendingPlay || m_pendingPlay->itemId != focusedItemId()) {
        m_pendingPlay.reset();
        return;
    }
    if (isSeries()) {
        if (m_series.loading())
            return; // again when they came
        // The episode has to be selected before canPlay and play, since both the address and the
        // stored playback entry come from the selected one.
        if (!m_pendingPlay->episodeId.isEmpty())
            m_series.selectEpisodeId(m_pendingPlay->episodeId);
    }
    // Cleared before playing, so the request is carried out once even if further signals arrive.
    m_pendingPlay.reset();
    if (canPlay())
        play();
}

void VodScreenModel::resumeContinue(int index) {
    if (index < 0 || index >= m_continue.size())
        return;
    // A copy, because opening and playing the item leads to refreshHistory, which rebuilds
    // m_continue.
    const vod::ContinueEntry entry = m_continue[index];
    openItem(m_playlistId, entry.itemId, true, entry.episodeId);
}

void VodScreenModel::refreshContinue() {
    QList<PlaybackRecord> records;
    if (m_playback && !m_playlistId.isEmpty())
        records = m_playback->listRecentPlayback(m_playlistId, m_type);
    const auto meta = provider(m_playlistId);
    const bool xtream = meta && meta->type == ProviderType::Xtream && meta->username &&
                        !meta->username->isEmpty() && meta->password && !meta->password->isEmpty();
    QStringList wanted;
    // Gives one of three answers: the seasons from cached info, an empty list when the provider
    // cannot be asked, or nothing when the episodes still have to be read. Only the last adds to
    // wanted, and only for an Xtream provider, so meta has a value in the loop below.
    const vod::SeasonsOf seasonsOf = [&](const QString& seriesId) -> std::optional<QList<vod::Season>> {
        if (const auto info = catalog().cachedSeriesInfo(m_playlistId, seriesId))
            return vod::buildSeasons(info->value("episodes"_L1));
        if (!xtream)
            return QList<vod::Season>();
        wanted << seriesId;
        return std::nullopt;
    };
    m_continue = vod::continueWatching(m_type, records, seasonsOf);
    QList<QVariantMap> rows;
    for (const vod::ContinueEntry& e : m_continue)
        rows << QVariantMap{{u"itemId"_s, e.itemId},  {u"title"_s, e.title},   {u"poster"_s, e.poster},
                            {u"rating"_s, QString()}, {u"badge"_s, QString()}, {u"caption"_s, e.caption},
                            {u"share"_s, e.progress}};
    m_continueRow.setRows(rows);
    // The next episode of a finished one needs the series' episodes: read each once.
    for (const QString& seriesId : wanted) {
        const QString key = m_playlistId + u':' + seriesId;
        if (m_seasonsRequested.contains(key))
            continue;
        // The key stays even if the read fails. A successful answer calls this method again, so
        // without the set a series that keeps giving nothing usable would be requested over and
        // over.
        m_seasonsRequested.insert(key);
        track([](QPointer<VodScreenModel> self, QPointer<VodCatalog> from, ProviderMeta meta,
                 QString seriesId) -> QCoro::Task<void> {
            if (!from)
                co_return;
            const auto info = co_await from->seriesInfo(meta, seriesId);
            // The row shows one provider only, so an answer for another one does not rebuild it.
            if (info && self && self->m_playlistId == meta.id)
                self->refreshContinue();
        }(this, &catalog(), *meta, seriesId));
    }
}

// ---- downloads

void VodScreenModel::reloadDownloads() {
    m_downloads.reload();
}

// Passes the focused item's key together with its remote address, so the answer is filed under the
// key that downloadLabel and downloadEnabled ask for. The result arrives later through
// probeChanged.
void VodScreenModel::probeFocused() {
    m_downloads.probeOnce(focusedDownloadId(), remoteUrl());
}

void VodScreenModel::downloadAction() {
    const VodItem* item = focusedItem();
    if (!item)
        return;
    const QString id = focusedDownloadId();
    const DownloadRecord* existing = focusedDownload();
    // A record that is not interrupted ends here: a running download is stopped, and one in
    // another state is removed. An interrupted one goes on and is passed to start along with the
    // new request.
    if (existing && !existing->interrupted) {
        if (existing->state == "downloading"_L1)
            m_downloads.stop(*existing);
        else
            m_downloads.remove(id);
        return;
    }
    DownloadController::Request request;
    // The same key that focusedDownload looks up, so the new record is found for this item.
    request.id = id;
    request.url = remoteUrl();
    request.type = kinds::toText(m_type);
    request.playlistId = m_playlistId;
    request.itemId = item->id;
    request.failure = isSeries() ? u"episode download failed"_s : u"movie download failed"_s;
    // An episode title alone says little outside its series, so both names begin with the series
    // title: "Series - Pilot" as the title and "Series-Pilot.mkv" as the file name.
    if (const vod::Episode* e = selectedEpisode()) {
        request.episodeId = e->id;
        request.title = item->title + u" - "_s + e->title;
        request.fileName = item->title + u"-"_s + e->title + u'.' + e->extension;
    } else {
        request.title = item->title;
        request.fileName = item->title + u'.' + focusedExtension();
    }
    m_downloads.start(request, existing);
}

// ---- series: seasons and episodes

} // namespace kelora
