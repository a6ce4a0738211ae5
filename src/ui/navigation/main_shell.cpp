/*
 * Holds the navigation state of the signed-in window and turns sidebar choices, Back and new
 * loader data into calls of a few setters. Those return early on an equal value; otherwise they
 * store it, pass it to the models that show it, emit and, for stored state, save. The first
 * non-empty provider list triggers the restore, and until it is done saves and follow-ups do
 * nothing. That restore runs once and reads the settings at that moment, so the settings have to
 * be set before the providers arrive. View and caption are computed on demand from the rest.
 */
#include "main_shell.h"

#include "back_layer.h"

#include "loader/main_data_model.h"

#include <QLocale>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// A missing or null id becomes an empty string and a numeric one its text, so 12 gives "12".
QString idText(const QJsonValue& v) {
    return v.isUndefined() || v.isNull() ? QString() : v.toVariant().toString();
}

// The shell writes "no id" as an empty string, ShellState as nullopt; restoreShellState() converts
// back with value_or(QString()).
std::optional<QString> optionalId(const QString& id) {
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QVariantMap sectionMap(const SectionState& s) {
    return {{"selectedPlaylistId", s.selectedPlaylistId ? QVariant(*s.selectedPlaylistId) : QVariant()},
            {"selectedCategoryId", s.selectedCategoryId ? QVariant(*s.selectedCategoryId) : QVariant()}};
}
} // namespace

MainShell::MainShell(QObject* parent) : QObject(parent) {
    m_accordion.setExpandedPlaylists(m_expanded); // the shell holds the expanded set
    connect(&m_accordion, &PlaylistAccordionModel::categorySelect, this, &MainShell::selectCategory);
    // The setter hands the list back to the accordion; its check for an equal list stops the two
    // from echoing each other.
    connect(&m_accordion, &PlaylistAccordionModel::expandedChange, this, &MainShell::setExpandedPlaylists);
    connect(&m_accordion, &PlaylistAccordionModel::scrollPositionChange, this,
            &MainShell::setAccordionScroll);
}

MainShell::~MainShell() = default;

// The shell keeps a plain pointer and does not own a model passed in here, so the caller has to
// keep it alive while it is set.
void MainShell::setDataModel(MainDataModel* data) {
    if (data == m_data)
        return;
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    m_data = data;
    if (m_data) {
        connect(&m_data->playlistsModel(), &PlaylistsModel::playlistsChanged, this,
                &MainShell::onPlaylistsChanged);
        connect(m_data, &MainDataModel::playlistsLoadingChanged, this, [this] {
            emit playlistsChanged();
            notifyDerived();
        });
        connect(&m_data->providerData(), &ProviderDataModel::liveDataChanged, this,
                &MainShell::onCatalogueChanged);
        connect(m_data, &MainDataModel::favoritesChanged, this, &MainShell::onCatalogueChanged);
    }
    emit dataModelChanged();
    // Called directly because the model may already hold its providers, in which case no signal
    // would start the restore.
    onPlaylistsChanged();
}

void MainShell::setSession(SessionController* session) {
    if (session == m_session)
        return;
    m_session = session;
    // A data model set before the session is kept. Only without one does the shell create and own
    // a model on the session's client.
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

// Having no data model counts as loading, so view() gives LoadingPlaylists and not NoPlaylists
// until one is set.
bool MainShell::playlistsLoading() const {
    return !m_data || m_data->playlistsLoading();
}

int MainShell::playlistCount() const {
    return m_data ? static_cast<int>(m_data->playlists().size()) : 0;
}

MainShell::View MainShell::view() const {
    // The page is not looked at while there are no providers, so even Playlists and Devices give
    // way to the loading or empty view.
    if (playlistCount() == 0)
        return playlistsLoading() ? View::LoadingPlaylists : View::NoPlaylists;
    switch (m_page) {
    case Page::Playlists:
        return View::Playlists;
    case Page::Devices:
        return View::Devices;
    default:
        return View::Frame;
    }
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
    if (m_data)
        for (const LiveCategory& c : m_data->liveCategories(m_playlistId))
            if (c.id == m_categoryId)
                return c.name;
    return {};
}

QString MainShell::caption() const {
    switch (m_page) {
    case Page::Movies:
        return u"Movies"_s;
    case Page::Series:
        return u"Series"_s;
    case Page::Search:
        return u"Search"_s;
    case Page::Settings:
        return u"Settings"_s;
    case Page::Downloads:
        return u"Downloads"_s;
    default:
        break;
    }
    const QString provider = selectedPlaylistName();
    if (provider.isEmpty())
        return {};
    const QString category = selectedCategoryName();
    return category.isEmpty() ? provider : provider + u" \u00b7 "_s + category;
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

// `loaded` tells a provider whose data has not arrived (false) from one that has arrived without
// categories (true, with an empty list). Callers make sure m_data is set.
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
    if (m_restored || !m_data || m_data->playlists().isEmpty())
        return;
    QList<ShellState::Provider> providers;
    for (const ProviderMeta& p : m_data->playlists()) {
        bool loaded = false;
        const QStringList ids = loadedCategoryIds(p.id, &loaded);
        providers.append({p.id, loaded ? std::optional<QStringList>(ids) : std::nullopt});
    }
    const ShellState s = ShellState::restore(loadShellState(), providers);
    // m_restored is still false while these setters run, so the saves and follow-ups they lead to
    // do nothing. Setting it earlier would write a half-applied state over the stored record.
    setPage(s.currentPage);
    setLiveSelection(s.selectedPlaylistId.value_or(QString()), s.selectedCategoryId.value_or(QString()));
    setExpandedPlaylists(s.expandedPlaylistIds);
    m_scrollTop = s.accordionScrollTop;
    m_accordion.setInitialScrollTop(m_scrollTop);
    emit accordionScrollTopChanged();
    setSections(s.moviesSectionState, s.seriesSectionState);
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
    // The restore comes first because applyFollowUps() returns until it has run; the accordion
    // comes after both so that it gets the final selection.
    restoreShellState();
    applyFollowUps();
    updateAccordion();
    emit playlistsChanged();
    notifyDerived();
}

void MainShell::onCatalogueChanged() {
    // Fills in a missing category, then replaces one that has vanished, before the accordion is
    // rebuilt with the result.
    applyFollowUps();
    repairLiveCategory();
    updateAccordion();
    notifyDerived();
}

// Completes a live selection that lacks a provider or a category. With nothing selected and a
// first provider A whose first category is 7, setLiveSelection("A", "") changes the provider and
// so calls back into this method, which then selects A and 7. That second change keeps the
// provider, which ends the recursion.
void MainShell::applyFollowUps() {
    if (!m_restored || !m_data)
        return;
    const QList<ProviderMeta>& providers = m_data->playlists();
    if (!providers.isEmpty() && m_playlistId.isEmpty())
        setLiveSelection(providers.first().id, m_categoryId);
    if (!m_playlistId.isEmpty() && m_categoryId.isEmpty()) {
        bool loaded = false;
        const QStringList ids = loadedCategoryIds(m_playlistId, &loaded);
        // The list is also empty while the provider's data is still loading; onCatalogueChanged()
        // tries again when the live data changes.
        if (!ids.isEmpty())
            setLiveSelection(m_playlistId, ids.first());
    }
}

// The live screen repairs the live selection while it shows; on the other pages the shell does.
void MainShell::repairLiveCategory() {
    const bool screenShows = view() == View::Frame && ShellPages::isLive(m_page);
    if (screenShows || m_playlistId.isEmpty() || m_categoryId.isEmpty())
        return;
    const QList<LiveCategory> list = m_data ? m_data->liveCategories(m_playlistId) : QList<LiveCategory>();
    // An empty list leaves the selection alone: it offers no replacement, and first() needs an
    // entry.
    if (!list.isEmpty() && std::none_of(list.begin(), list.end(),
                                        [this](const LiveCategory& c) { return c.id == m_categoryId; }))
        repairLiveSelection(m_playlistId, list.first().id);
}

void MainShell::updateAccordion() {
    QList<AccordionPlaylist> playlists;
    QHash<QString, QList<AccordionCategory>> categories;
    if (m_data)
        for (const ProviderMeta& p : m_data->playlists()) {
            playlists.append({p.id, p.name});
            for (const LiveCategory& c : m_data->liveCategories(p.id))
                categories[p.id].append({c.id, c.name});
        }
    m_accordion.setCategories(categories);
    m_accordion.setPlaylistList(playlists);
    m_accordion.setSelection(m_playlistId, m_categoryId);
}

// m_view and m_caption hold the values last announced, not the current ones, so a signal goes out
// only on a real difference. Code that changes what view() or caption() reads has to call this
// afterwards.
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

// Leaves m_history alone; navigate() and leavePage() update it before they come here, and the
// restore adds nothing to it.
void MainShell::setPage(Page page) {
    if (page == m_page)
        return;
    m_page = page;
    m_nav.setCurrentPage(m_page);
    emit currentPageChanged();
    notifyDerived();
    saveShellState();
}

void MainShell::setLiveSelection(const QString& playlistId, const QString& categoryId) {
    if (playlistId == m_playlistId && categoryId == m_categoryId)
        return;
    const bool providerChanged = playlistId != m_playlistId;
    m_playlistId = playlistId;
    m_categoryId = categoryId;
    m_accordion.setSelection(m_playlistId, m_categoryId);
    emit liveSelectionChanged();
    notifyDerived();
    saveShellState();
    // Comes last because it may re-enter this method with a category for the new provider; by then
    // the first change is fully stored and announced.
    if (providerChanged)
        applyFollowUps();
}

void MainShell::setSections(const SectionState& movies, const SectionState& series) {
    if (movies == m_movies && series == m_series)
        return;
    m_movies = movies;
    m_series = series;
    emit sectionStatesChanged();
    saveShellState();
}

void MainShell::setExpandedPlaylists(const QStringList& ids) {
    if (ids == m_expanded)
        return;
    m_expanded = ids;
    m_accordion.setExpandedPlaylists(m_expanded);
    emit expandedPlaylistsChanged();
    saveShellState();
}

void MainShell::showPage(Page page) {
    navigate(page);
}

void MainShell::navigate(Page page) {
    if (page == m_page)
        return;
    if (page == Page::Guide && m_page == Page::Playlists && m_data)
        QCoro::connect(m_data->sync(), m_data, [] {}); // the guide shows at once, the list follows
    // From Guide to Movies to Search the history is [Guide, Movies]. Going to Movies again drops
    // that entry and appends Search, giving [Guide, Search], so Back leads to Search and then
    // Guide.
    m_history.removeAll(page);                         // back from a page never leads to it again
    m_history.append(m_page);
    constexpr qsizetype maxHistory = 16;
    if (m_history.size() > maxHistory)
        m_history.removeFirst();
    setPage(page);
}

void MainShell::leavePage() {
    // The entry is taken out and the page being left is not recorded, so repeated calls walk back
    // through the history and end at the guide.
    const Page previous = m_history.isEmpty() ? Page::Guide : m_history.takeLast();
    if (previous == Page::Guide && m_page == Page::Playlists && m_data)
        QCoro::connect(m_data->sync(), m_data, [] {});
    setPage(previous);
}

void MainShell::back() {
    // The list holds QPointers, which turn null when their layer is destroyed; last() must not
    // meet one.
    m_layers.removeAll(nullptr);
    if (!m_layers.isEmpty()) {
        // The layer stays in the list until its page sets `open` to false, so a page that ignores
        // the signal gets it again on the next Back.
        emit m_layers.last()->closeRequested();
        return;
    }
    // The sidebar counts only where it is drawn: not under a full-window page.
    if (view() == View::Frame && closeSidebar())
        return;
    // The guide itself still goes back while it has history; the sidebar opens only when there is
    // nowhere left to go.
    if (m_page != Page::Guide || !m_history.isEmpty())
        leavePage();
    else
        setSidebarState(2);
}

void MainShell::layerOpened(BackLayer* layer) {
    // Removing first keeps one entry per layer and moves a reopened one to the end, where back()
    // looks.
    m_layers.removeAll(layer);
    m_layers.append(layer);
}

void MainShell::removeLayer(BackLayer* layer) {
    m_layers.removeAll(layer);
}

void MainShell::reloadPlaylists() {
    // Nothing is taken from the finished task here; the new list reaches the shell through the
    // signals connected in setDataModel().
    if (m_data)
        QCoro::connect(m_data->sync(), m_data, [] {});
}

void MainShell::reloadCategories() {
    if (m_data)
        QCoro::connect(m_data->providerData().loadCached(m_data->playlists()), m_data, [](const Status&) {});
}

void MainShell::openItem(const QVariantMap& request) {
    const QString kind = request.value(u"kind"_s).toString();
    const Page page = kind == QLatin1String("movie")    ? Page::Movies
                      : kind == QLatin1String("series") ? Page::Series
                                                        : Page::Guide;
    // Stored before navigating so that the page finds it when it shows. If that page is already
    // current, navigate() does nothing and pendingOpenChanged() alone announces the request.
    m_pendingOpen = request;
    emit pendingOpenChanged();
    navigate(page);
}

QVariantMap MainShell::takePendingOpen() {
    QVariantMap request;
    // Emptied before the signal, so a handler reading pendingOpen sees it gone; a second call
    // returns an empty map and emits nothing.
    request.swap(m_pendingOpen);
    if (!request.isEmpty())
        emit pendingOpenChanged();
    return request;
}

void MainShell::selectCategory(const QString& playlistId, const QString& categoryId) {
    const SectionState pair{optionalId(playlistId), optionalId(categoryId)};
    // On Movies and Series the choice goes to that section and returns early, leaving the live
    // selection and the sidebar as they are.
    if (m_page == Page::Movies) {
        setSections(pair, m_series);
        return;
    }
    if (m_page == Page::Series) {
        setSections(m_movies, pair);
        return;
    }
    setLiveSelection(playlistId, categoryId);
    setSidebarState(0);
}

void MainShell::repairLiveSelection(const QString& playlistId, const QString& categoryId) {
    setLiveSelection(playlistId, categoryId);
}

void MainShell::setSidebarState(int state) {
    const int next = std::clamp(state, 0, 2);
    if (next == m_sidebar)
        return;
    m_sidebar = next;
    emit sidebarStateChanged();
}

void MainShell::toggleSidebar() {
    // Either open state, 1 or 2, closes to 0; only 0 opens, straight to 2.
    setSidebarState(m_sidebar == 0 ? 2 : 0);
}

void MainShell::setAccordionScroll(qreal offset) {
    if (offset == m_scrollTop)
        return;
    m_scrollTop = offset;
    m_accordion.setInitialScrollTop(offset);
    emit accordionScrollTopChanged();
    saveShellState();
}

void MainShell::logOut() {
    emit logoutRequested();
}

void MainShell::chooseNavItem(const QString& id) {
    const NavItem* item = NavItemsModel::find(id);
    if (!item)
        return;
    if (item->page)
        showPage(*item->page);
    else
        emit aboutRequested();
    // Applied even when the page was already current, so choosing Movies while on Movies still
    // sets the sidebar to 2.
    if (item->sidebar >= 0)
        setSidebarState(item->sidebar);
}

bool MainShell::closeSidebar() {
    if (m_sidebar == 0)
        return false;
    setSidebarState(0);
    return true;
}

void MainShell::shown() {
    if (m_shown)
        return;
    // Set whether or not a host is there, so the host has to be set before the first call; later
    // calls do not ask again.
    m_shown = true;
    QCoro::connect(requestWindowSize(), this, [] {});
}

QCoro::Task<void> MainShell::requestWindowSize() {
    QPointer<HostBridge> host = m_host;
    if (!host)
        co_return;
    // The host may refuse both (it does outside a resizable desktop window); the window then
    // keeps the size it opened with.
    const CommandResult size =
        co_await host->invoke(u"window_set_size"_s, {{"width", 1400}, {"height", 900}, {"logical", true}});
    Q_UNUSED(size);
    // The host may have been destroyed while the call was pending; the QPointer is null then.
    if (!host)
        co_return;
    const CommandResult resizable = co_await host->invoke(u"window_set_resizable"_s, {{"resizable", true}});
    Q_UNUSED(resizable);
}

} // namespace kelora
