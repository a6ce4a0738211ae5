/*
 * Keeps the state of the main window (page, live selection, sidebar, preview, movie and series
 * sections) in step with the data model and the stored settings. User actions arrive in the
 * handlers, which pass them to small setters; a setter ignores an unchanged value, else stores it
 * and emits its signal, and those for stored state also save. Changes in the data model arrive in
 * onPlaylistsChanged and onCatalogueChanged, which fill gaps in the selection and refresh the
 * accordion, the view and the caption. Nothing is saved until restoreShellState has run through
 * once, which needs a non-empty playlist list.
 */
#include "main_shell.h"

#include "loader/main_data_model.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Stands in for a category id wherever the favorites are selected, so it is saved and compared
// like a provider's own id.
const QString favoritesCategory = u"__favorites__"_s;

// Ids may come as JSON numbers or strings: 12 and "12" both give "12", so they compare equal. A
// missing or null id gives an empty string, which the shell treats as "none".
QString idText(const QJsonValue& v) {
    return v.isUndefined() || v.isNull() ? QString() : v.toVariant().toString();
}

// Members hold "none" as an empty string, the stored state as nullopt; this converts on the way
// out, and restoreShellState converts back with value_or.
std::optional<QString> optionalId(const QString& id) {
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// Both keys are present even when nothing is selected; the value is then an invalid QVariant, not
// an empty string.
QVariantMap sectionMap(const SectionState& s) {
    return {{"selectedPlaylistId", s.selectedPlaylistId ? QVariant(*s.selectedPlaylistId) : QVariant()},
            {"selectedCategoryId", s.selectedCategoryId ? QVariant(*s.selectedCategoryId) : QVariant()}};
}
} // namespace

MainShell::MainShell(QObject* parent) : QObject(parent) {
    m_accordion.setExpandedPlaylists(m_expanded); // the shell holds the expanded set
    connect(&m_accordion, &PlaylistAccordionModel::categorySelect, this, &MainShell::onCategorySelect);
    connect(&m_accordion, &PlaylistAccordionModel::expandedChange, this,
            &MainShell::onExpandedPlaylistsChange);
    connect(&m_accordion, &PlaylistAccordionModel::scrollPositionChange, this,
            &MainShell::onAccordionScrollChange);
}

MainShell::~MainShell() = default;

// Ends with onPlaylistsChanged because the new model may already hold playlists, for which no
// further signal would come.
void MainShell::setDataModel(MainDataModel* data) {
    if (data == m_data)
        return;
    // Without this the former model's signals would go on triggering updates that read the new
    // one.
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    m_data = data;
    if (m_data) {
        connect(&m_data->playlistsModel(), &PlaylistsModel::playlistsChanged, this,
                &MainShell::onPlaylistsChanged);
        // The end of loading can turn the view from LoadingPlaylists to NoPlaylists without any
        // change to the list itself, so the derived values are checked here too.
        connect(m_data, &MainDataModel::playlistsLoadingChanged, this, [this] {
            emit playlistsChanged();
            notifyDerived();
        });
        connect(&m_data->providerData(), &ProviderDataModel::liveDataChanged, this,
                &MainShell::onCatalogueChanged);
        connect(m_data, &MainDataModel::favoritesChanged, this, &MainShell::onCatalogueChanged);
    }
    m_channelCache.reset();
    emit dataModelChanged();
    onPlaylistsChanged();
}

void MainShell::setSession(SessionController* session) {
    if (session == m_session)
        return;
    m_session = session;
    // A model set beforehand is kept; only without one does the shell create its own, which
    // m_ownedData keeps alive while m_data points to it.
    if (m_session && !m_data) {
        m_ownedData = std::make_unique<MainDataModel>(m_session->sharedClient());
        setDataModel(m_ownedData.get());
    }
    emit sessionChanged();
}

void MainShell::setSettings(Settings* settings) {
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

void MainShell::setHost(HostBridge* host) {
    if (host == m_host)
        return;
    m_host = host;
    emit hostChanged();
}

QVariantMap MainShell::moviesSectionState() const {
    return sectionMap(m_movies);
}

QVariantMap MainShell::seriesSectionState() const {
    return sectionMap(m_series);
}

bool MainShell::playlistsLoading() const {
    return !m_data || m_data->playlistsLoading();
}

int MainShell::playlistCount() const {
    return m_data ? static_cast<int>(m_data->playlists().size()) : 0;
}

// The playlist count is tested first, so with no playlists even the "playlists" and "devices"
// pages give way to the loading or empty view. A missing data model counts as loading.
MainShell::View MainShell::view() const {
    if (playlistCount() == 0)
        return playlistsLoading() ? View::LoadingPlaylists : View::NoPlaylists;
    if (m_page == QLatin1String("playlists"))
        return View::Playlists;
    if (m_page == QLatin1String("devices"))
        return View::Devices;
    return View::Frame;
}

QString MainShell::selectedPlaylistName() const {
    if (m_data)
        for (const ProviderMeta& p : m_data->playlists())
            if (p.id == m_playlistId)
                return p.name;
    return {};
}

QString MainShell::selectedCategoryName() const {
    if (m_categoryId.isEmpty())
        return {};
    // Looked up through liveCategories so that the favorites entry gets its name as well. While
    // the provider's data is not loaded the name is empty, and the caption falls back to the
    // provider alone.
    for (const AccordionCategory& c : liveCategories(m_playlistId))
        if (c.id == m_categoryId)
            return c.name;
    return {};
}

QString MainShell::caption() const {
    if (m_page == QLatin1String("movies"))
        return u"Movies"_s;
    if (m_page == QLatin1String("series"))
        return u"Series"_s;
    if (m_page == QLatin1String("search"))
        return u"Search"_s;
    if (m_page == QLatin1String("settings"))
        return u"Settings"_s;
    const QString provider = selectedPlaylistName();
    if (provider.isEmpty())
        return {};
    const QString category = selectedCategoryName();
    return category.isEmpty() ? provider : provider + u" \u00b7 "_s + category;
}

// Width for sidebar states 0 (closed), 1 and 2. It depends on the page too, which is why setPage
// as well as onSidebarStateChange has to watch for a change.
int MainShell::sidebarWidth(int state, bool livePage) {
    switch (state) {
    case 1:
        return livePage ? 260 : 52;
    case 2:
        return livePage ? 400 : 180;
    default:
        return 0;
    }
}

// Defined by exclusion: "epg" is a live page, but so are "playlists", "devices" and any unknown
// name.
bool MainShell::isLivePage(const QString& page) {
    return page != QLatin1String("search") && page != QLatin1String("movies") &&
           page != QLatin1String("series") && page != QLatin1String("settings");
}

// Falls back to the series id when there is no stream id; empty when the object has neither.
QString MainShell::channelKey(const QJsonObject& stream) {
    const QString id = idText(stream.value("stream_id"));
    return id.isEmpty() ? idText(stream.value("series_id")) : id;
}

// The provider's categories in their own order, headed by Favorites when at least one favorite is
// among the loaded channels. The result is empty both for a provider not yet loaded and for one
// without categories or such favorites.
QList<AccordionCategory> MainShell::liveCategories(const QString& playlistId) const {
    QList<AccordionCategory> list;
    if (!m_data)
        return list;
    const auto data = m_data->providerData().dataByPlaylist().constFind(playlistId);
    if (data == m_data->providerData().dataByPlaylist().constEnd())
        return list;
    const QSet<QString> favorites = m_data->favoritesByPlaylist().value(playlistId);
    // The loader's sorted list knows its keys: no walk over every channel on each call.
    const bool hasFavorite = !favorites.isEmpty() && orderOf(*data)->anyOf(favorites);
    if (hasFavorite)
        list.append({favoritesCategory, u"Favorites"_s});
    for (const QJsonValue& v : data->categories) {
        const QJsonObject c = v.toObject();
        const QString id = idText(c.value("category_id"));
        // A provider category with the reserved id would otherwise give two entries with the same
        // id.
        if (hasFavorite && id == favoritesCategory)
            continue;
        list.append({id, c.value("category_name").toString()});
    }
    return list;
}

// Sorts index pairs rather than the JSON objects, then copies the objects out in the order of the
// keys.
QList<QJsonObject> MainShell::sortedByName(QList<QJsonObject> streams) {
    // One sort key per name: pairwise comparison is far too slow for big categories.
    QCollator collator{QLocale()};
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(static_cast<size_t>(streams.size()));
    for (qsizetype i = 0; i < streams.size(); ++i)
        keys.emplace_back(collator.sortKey(streams.at(i).value("name").toString()), i);
    // The stable sort keeps channels with equal names in their incoming order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QList<QJsonObject> sorted;
    sorted.reserve(streams.size());
    for (const auto& k : keys)
        sorted.append(streams.at(k.second));
    return sorted;
}

// The cache is filled on first use and emptied by setDataModel, setLiveSelection and
// onCatalogueChanged. Any new input to buildChannelList needs the same reset before
// channelsChanged is emitted, or listeners read the old list.
QList<QJsonObject> MainShell::channelList() const {
    // Sorting a big category takes a noticeable moment: it is done once per change, not per click.
    if (!m_channelCache)
        m_channelCache = buildChannelList();
    return *m_channelCache;
}

QList<QJsonObject> MainShell::buildChannelList() const {
    QList<QJsonObject> streams;
    if (!m_data || m_playlistId.isEmpty() || m_categoryId.isEmpty())
        return streams;
    const auto data = m_data->providerData().dataByPlaylist().constFind(m_playlistId);
    if (data == m_data->providerData().dataByPlaylist().constEnd())
        return streams;
    const bool favoritesOnly = m_categoryId == favoritesCategory;
    // An entry's `stream` is its index in data->streams, not its sorted position. Entries without
    // an id are left out of the favorites, which are matched by key.
    const QSet<QString> favorites = m_data->favoritesByPlaylist().value(m_playlistId);
    // Filtering the loader's sorted list keeps its order: no names are compared here.
    for (const LiveChannelOrder::Entry& e : orderOf(*data)->entries())
        if (favoritesOnly ? e.hasId && favorites.contains(e.key) : e.categoryId == m_categoryId)
            streams.append(data->streams.at(e.stream).toObject());
    return streams;
}

// The one place that knows where the state is stored.
QJsonObject MainShell::readStoredState() const {
    return m_settings ? m_settings->shellState() : QJsonObject();
}

void MainShell::writeStoredState(const QJsonObject& state) {
    if (m_settings)
        m_settings->setShellState(state);
}

ShellState MainShell::loadShellState() const {
    return ShellState::load(readStoredState());
}

// Needs a data model and a non-null `loaded`. The flag tells a provider that is not loaded from
// one loaded with no categories, as both return an empty list.
QStringList MainShell::loadedCategoryIds(const QString& playlistId, bool* loaded) const {
    QStringList ids;
    const auto& byPlaylist = m_data->providerData().dataByPlaylist();
    const auto data = byPlaylist.constFind(playlistId);
    *loaded = data != byPlaylist.constEnd();
    if (*loaded)
        for (const QJsonValue& c : data->categories)
            ids << idText(c.toObject().value("category_id"));
    return ids;
}

void MainShell::restoreShellState() {
    // Runs to the end only once. Until the first playlists arrive it returns without marking the
    // state restored, so a later onPlaylistsChanged tries again.
    if (m_restored || !m_data || m_data->playlists().isEmpty())
        return;
    QList<ShellState::Provider> providers;
    for (const ProviderMeta& p : m_data->playlists()) {
        bool loaded = false;
        const QStringList ids = loadedCategoryIds(p.id, &loaded);
        // nullopt marks a provider whose categories are still unknown, as opposed to an empty list
        // for one that has none.
        providers.append({p.id, loaded ? std::optional<QStringList>(ids) : std::nullopt});
    }
    const ShellState s = ShellState::restore(loadShellState(), providers);
    setPage(s.currentPage);
    setLiveSelection(s.selectedPlaylistId.value_or(QString()), s.selectedCategoryId.value_or(QString()));
    setExpanded(s.expandedPlaylistIds);
    m_scrollTop = s.accordionScrollTop;
    m_accordion.setInitialScrollTop(m_scrollTop);
    emit accordionScrollTopChanged();
    setSections(s.moviesSectionState, s.seriesSectionState);
    // Set only after all the setters above: each calls saveShellState, which does nothing while
    // this is false. Set earlier, setPage would save the restored page together with a still empty
    // selection over the stored state. The single save below then writes the whole result.
    m_restored = true;
    emit restoredChanged();
    saveShellState();
}

void MainShell::saveShellState() {
    if (!m_restored)
        return;
    ShellState s;
    s.currentPage = m_page;
    s.selectedPlaylistId = optionalId(m_playlistId);
    s.selectedCategoryId = optionalId(m_categoryId);
    s.expandedPlaylistIds = m_expanded;
    s.accordionScrollTop = m_scrollTop;
    s.moviesSectionState = m_movies;
    s.seriesSectionState = m_series;
    writeStoredState(s.mergedOver(readStoredState()));
}

void MainShell::onPlaylistsChanged() {
    // Restoring comes first because applyFollowUps does nothing before it; the accordion comes
    // after both so that it gets the final selection.
    restoreShellState();
    applyFollowUps();
    updateAccordion();
    emit playlistsChanged();
    notifyDerived();
}

void MainShell::onCatalogueChanged() {
    applyFollowUps();
    repairLiveCategory();
    updateAccordion();
    // Needed even when the selection stays the same, since the streams or favorites behind it may
    // have changed.
    m_channelCache.reset();
    emit channelsChanged();
    notifyDerived();
}

// Fills an empty live selection. With providers A and B and nothing selected, the first step
// selects A with no category; that provider change makes setLiveSelection call this method again,
// which selects A's first category. Back in the outer call the category is set, so the second step
// is skipped. The nested call keeps the provider, so it goes no deeper.
void MainShell::applyFollowUps() {
    if (!m_restored || !m_data)
        return;
    const QList<ProviderMeta>& providers = m_data->playlists();
    if (!providers.isEmpty() && m_playlistId.isEmpty())
        setLiveSelection(providers.first().id, m_categoryId);
    if (!m_playlistId.isEmpty() && m_categoryId.isEmpty()) {
        bool loaded = false;
        const QStringList ids = loadedCategoryIds(m_playlistId, &loaded);
        // No ids means not loaded yet or no categories; the category stays empty and
        // onCatalogueChanged tries again.
        if (!ids.isEmpty())
            setLiveSelection(m_playlistId, ids.first());
    }
}

// The live screen repairs the live selection while it shows; on the other pages the shell does.
void MainShell::repairLiveCategory() {
    // Taken from view() as well as the page, because the "playlists" and "devices" pages count as
    // live pages but show another view.
    const bool screenShows = view() == View::Frame && isLivePage(m_page);
    if (screenShows || m_playlistId.isEmpty() || m_categoryId.isEmpty())
        return;
    const QList<AccordionCategory> list = liveCategories(m_playlistId);
    // An empty list proves nothing, as the data may not be loaded, so the selection is kept.
    // Example: on the movies page the last loaded favorite is removed while Favorites is selected;
    // that entry disappears from the list, and the first remaining category takes its place.
    if (!list.isEmpty() && std::none_of(list.begin(), list.end(),
                                        [this](const AccordionCategory& c) { return c.id == m_categoryId; }))
        onLiveCategoryRepair(m_playlistId, list.first().id);
}

void MainShell::updateAccordion() {
    QList<AccordionPlaylist> playlists;
    QHash<QString, QList<AccordionCategory>> categories;
    if (m_data)
        for (const ProviderMeta& p : m_data->playlists()) {
            playlists.append({p.id, p.name});
            categories.insert(p.id, liveCategories(p.id));
        }
    // Without a data model both containers are empty, which clears the accordion; a provider not
    // yet loaded is listed with no categories.
    m_accordion.setCategories(categories);
    m_accordion.setPlaylistList(playlists);
    m_accordion.setSelection(m_playlistId, m_categoryId);
}

// View and caption are computed on demand, so the last announced values are kept here for
// comparison. Call this after changing anything they depend on, such as the page, the selection,
// the playlists or the loading state.
void MainShell::notifyDerived() {
    const View v = view();
    if (v != m_view) {
        m_view = v;
        emit viewChanged();
    }
    const QString c = caption();
    if (c != m_caption) {
        m_caption = c;
        emit captionChanged();
    }
}

void MainShell::setPage(const QString& page) {
    if (page == m_page)
        return;
    // Read before the page changes, to compare afterwards: in sidebar state 2, going from "epg" to
    // "movies" narrows it from 400 to 180 although the state stays the same.
    const int width = sidebarWidth();
    m_page = page;
    m_nav.setCurrentPage(m_page);
    emit currentPageChanged();
    if (width != sidebarWidth())
        emit sidebarWidthChanged();
    notifyDerived();
    saveShellState();
}

void MainShell::setLiveSelection(const QString& playlistId, const QString& categoryId) {
    if (playlistId == m_playlistId && categoryId == m_categoryId)
        return;
    // Has to be worked out before the member is overwritten.
    const bool providerChanged = playlistId != m_playlistId;
    m_playlistId = playlistId;
    m_categoryId = categoryId;
    m_accordion.setSelection(m_playlistId, m_categoryId);
    emit liveSelectionChanged();
    m_channelCache.reset();
    emit channelsChanged();
    notifyDerived();
    saveShellState();
    // Last, because it may call this method again to choose a category; by then this change has
    // been announced and saved.
    if (providerChanged)
        applyFollowUps();
}

void MainShell::setFocused(int index) {
    if (index == m_focused)
        return;
    m_focused = index;
    emit focusedChannelIdxChanged();
}

// Channel and mode are set together under one signal, so listeners never see a new channel with
// the old mode.
void MainShell::setPreview(const QVariantMap& channel, const QString& mode) {
    if (channel == m_preview && mode == m_previewMode)
        return;
    m_preview = channel;
    m_previewMode = mode;
    emit previewChanged();
}

void MainShell::setSections(const SectionState& movies, const SectionState& series) {
    if (movies == m_movies && series == m_series)
        return;
    m_movies = movies;
    m_series = series;
    emit sectionStatesChanged();
    saveShellState();
}

// Also reached from the accordion's own expandedChange; the comparison ends the round if the same
// list comes back.
void MainShell::setExpanded(const QStringList& ids) {
    if (ids == m_expanded)
        return;
    m_expanded = ids;
    m_accordion.setExpandedPlaylists(m_expanded);
    emit expandedPlaylistsChanged();
    saveShellState();
}

void MainShell::onPageChange(const QString& page) {
    // Tested before setPage, while m_page still names the page being left: only the step from
    // "playlists" to the guide starts a sync.
    if (page == QLatin1String("epg") && m_page == QLatin1String("playlists") && m_data)
        QCoro::connect(m_data->sync(), m_data, [] {}); // the guide shows at once, the list follows
    setPage(page);
}

void MainShell::reloadPlaylists() {
    if (m_data)
        QCoro::connect(m_data->sync(), m_data, [] {});
}

void MainShell::reloadCategories() {
    if (m_data)
        QCoro::connect(m_data->providerData().loadCached(m_data->playlists()), m_data, [](const Status&) {});
}

// Leaves the request for the target page to collect with takePendingOpen. Any kind other than
// "movie" or "series" opens the guide.
void MainShell::openItem(const QVariantMap& request) {
    const QString kind = request.value(u"kind"_s).toString();
    const QString page = kind == QLatin1String("movie")    ? u"movies"_s
                         : kind == QLatin1String("series") ? u"series"_s
                                                           : u"epg"_s;
    // Stored before the page changes, so that a page reacting to the change already finds it.
    m_pendingOpen = request;
    emit pendingOpenChanged();
    setPage(page);
}

QVariantMap MainShell::takePendingOpen() {
    QVariantMap request;
    // The swap empties the member before the signal, so a request is handed out once and a second
    // call returns an empty map.
    request.swap(m_pendingOpen);
    if (!request.isEmpty())
        emit pendingOpenChanged();
    return request;
}

void MainShell::onCategorySelect(const QString& playlistId, const QString& categoryId) {
    // The accordion serves three pages. On movies and series the choice goes to that section alone
    // and the sidebar stays open; on the others it becomes the live selection, focus returns to
    // the first channel and the sidebar closes.
    const SectionState pair{optionalId(playlistId), optionalId(categoryId)};
    if (m_page == QLatin1String("movies")) {
        setSections(pair, m_series);
        return;
    }
    if (m_page == QLatin1String("series")) {
        setSections(m_movies, pair);
        return;
    }
    setLiveSelection(playlistId, categoryId);
    setFocused(0);
    onSidebarStateChange(0);
}

// Unlike a choice by the user, a repair leaves the sidebar as it is.
void MainShell::onLiveCategoryRepair(const QString& playlistId, const QString& categoryId) {
    setLiveSelection(playlistId, categoryId);
    setFocused(0);
}

void MainShell::onChannelClick(int index) {
    // Focus moves even when the index is outside the list; only the preview needs a real channel.
    setFocused(index);
    const QList<QJsonObject> channels = channelList();
    if (index < 0 || index >= channels.size())
        return;
    const QJsonObject s = channels.at(index);
    const QVariantMap channel{{"id", channelKey(s)},
                              {"name", s.value("name").toString()},
                              {"streamIcon", s.value("stream_icon").toString()},
                              {"url", s.value("url").toString()}};
    // A first click on a channel opens it in the bar, a second on the same one goes to full
    // screen. Clicking another channel instead shows that one in the bar.
    if (m_previewMode == QLatin1String("bar") && m_preview.value("id") == channel.value("id"))
        setPreview(m_preview, u"fullscreen"_s);
    else
        setPreview(channel, u"bar"_s);
}

void MainShell::onChannelFullScreen(int index) {
    setFocused(index);
    const QList<QJsonObject> channels = channelList();
    if (index < 0 || index >= channels.size())
        return;
    const QJsonObject s = channels.at(index);
    setPreview({{"id", channelKey(s)},
                {"name", s.value("name").toString()},
                {"streamIcon", s.value("stream_icon").toString()},
                {"url", s.value("url").toString()}},
               u"fullscreen"_s);
}

// Finds the row by key in the current list and focuses the first match; an unknown key leaves the
// focus alone.
void MainShell::onChannelFocusChange(const QString& key) {
    const QList<QJsonObject> channels = channelList();
    for (qsizetype i = 0; i < channels.size(); ++i)
        if (channelKey(channels.at(i)) == key) {
            setFocused(static_cast<int>(i));
            return;
        }
}

void MainShell::onSidebarStateChange(int state) {
    // Out-of-range states are pulled in: -1 becomes 0 and 5 becomes 2.
    const int next = std::clamp(state, 0, 2);
    if (next == m_sidebar)
        return;
    const int width = sidebarWidth();
    m_sidebar = next;
    emit sidebarStateChanged();
    if (width != sidebarWidth())
        emit sidebarWidthChanged();
}

void MainShell::toggleSidebar() {
    // Skips the middle state when opening: 0 goes to 2, while 1 and 2 both go to 0.
    onSidebarStateChange(m_sidebar == 0 ? 2 : 0);
}

void MainShell::onPreviewChannelChange(const QVariantMap& channel) {
    setPreview(channel, m_previewMode);
}

void MainShell::onPreviewModeChange(const QString& mode) {
    setPreview(m_preview, mode);
}

// Sets page and sidebar together from the table. An id without a row, such as "about", changes
// nothing.
void MainShell::onNavItemClick(const QString& id) {
    struct Effect {
        const char* id;
        const char* page;
        int sidebar; // -1: unchanged
    };
    static constexpr Effect effects[] = {{"search", "search", 2},       {"tv", "epg", -1},
                                         {"movies", "movies", 2},       {"shows", "series", 2},
                                         {"playlists", "playlists", 0}, {"devices", "devices", 0},
                                         {"settings", "settings", 2}};
    for (const Effect& e : effects)
        if (id == QLatin1String(e.id)) {
            setPage(QString::fromLatin1(e.page));
            if (e.sidebar >= 0)
                onSidebarStateChange(e.sidebar);
            return;
        }
}

void MainShell::onExpandedPlaylistsChange(const QStringList& ids) {
    setExpanded(ids);
}

void MainShell::onAccordionScrollChange(qreal offset) {
    if (offset == m_scrollTop)
        return;
    m_scrollTop = offset;
    m_accordion.setInitialScrollTop(offset);
    emit accordionScrollTopChanged();
    saveShellState();
}

void MainShell::onLogout() {
    emit logoutRequested();
}

// For "shows", onPageChange sets "series" first; onNavItemClick then finds the page already set
// and only adjusts the sidebar. "tv" is not in the map, so onNavItemClick alone handles it.
void MainShell::chooseNavItem(const QString& id) {
    static const QHash<QString, QString> pages{{"search", "search"},   {"movies", "movies"},
                                               {"shows", "series"},    {"playlists", "playlists"},
                                               {"devices", "devices"}, {"settings", "settings"}};
    if (pages.contains(id))
        onPageChange(pages.value(id));
    else if (id == QLatin1String("about"))
        emit aboutRequested();
    onNavItemClick(id);
}

// True means the key was used up by closing the sidebar; false leaves it to the caller.
bool MainShell::onEscape() {
    if (m_sidebar == 0)
        return false;
    onSidebarStateChange(0);
    return true;
}

void MainShell::onShown() {
    // The window size is requested on the first showing only, so showing it again does not undo a
    // resize.
    if (m_shown)
        return;
    m_shown = true;
    QCoro::connect(requestWindowSize(), this, [] {});
}

QCoro::Task<void> MainShell::requestWindowSize() {
    // The coroutine outlives this call's first suspension, and the host may be destroyed while a
    // reply is awaited. The guarded copy turns null then, hence the second check after the first
    // reply.
    QPointer<HostBridge> host = m_host;
    if (!host)
        co_return;
    // The host may refuse both (it does outside a resizable desktop window); the window then
    // keeps the size it opened with.
    const CommandResult size =
        co_await host->invoke(u"window_set_size"_s, {{"width", 1400}, {"height", 900}, {"logical", true}});
    Q_UNUSED(size);
    if (!host)
        co_return;
    const CommandResult resizable = co_await host->invoke(u"window_set_resizable"_s, {{"resizable", true}});
    Q_UNUSED(resizable);
}

} // namespace kelora
