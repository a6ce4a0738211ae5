#pragma once

#include "account/session_controller.h"
#include "catalog/provider_meta.h"
#include "continue_watching.h"
#include "downloads/client/download_client.h"
#include "downloads/client/download_controller.h"
#include "host/host_bridge.h"
#include "loader/main_data_model.h"
#include "loader/vod_catalog.h"
#include "platform/kinds.h"
#include "platform/settings.h"
#include "player/playback_state.h"
#include "provider/provider_record.h"
#include "provider/transport.h"
#include "row_list_model.h"
#include "series_episodes.h"
#include "ui/browse/playlist_accordion_model.h"
#include "vod_details.h"
#include "vod_items.h"
#include "vod_tile_model.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

class MainDataModel;
class AccountClient;
class SessionController;

// The Movies screen, or with `contentType` "series" the Series screen: the providers that offer
// the type, each with its special and provider categories in the screen's accordion; the loaded
// items of the selected category filtered, sorted and paged into a row of poster tiles; the hero
// and title area of the focused item; its detail view with play, open externally, download and
// My list (and for series the seasons and episodes); and the player view.
class VodScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QString contentType READ contentTypeText WRITE setContentTypeText NOTIFY contentTypeChanged FINAL)
    // The shell's MainDataModel, the session controller and the host bridge.
    Q_PROPERTY(
        kelora::MainDataModel* dataModel READ dataModel WRITE setDataModel NOTIFY servicesChanged FINAL)
    Q_PROPERTY(kelora::SessionController* session READ session WRITE setSession NOTIFY servicesChanged FINAL)
    Q_PROPERTY(kelora::HostBridge* host READ host WRITE setHost NOTIFY servicesChanged FINAL)
    Q_PROPERTY(kelora::Settings* settings READ settings WRITE setSettings NOTIFY servicesChanged FINAL)
    // The shell's selection for this page ({selectedPlaylistId, selectedCategoryId}).
    Q_PROPERTY(QVariantMap sectionState READ sectionState WRITE setSectionState NOTIFY servicesChanged FINAL)
    // The frame's sidebar state; the screen's sidebar follows whether it is open.
    Q_PROPERTY(
        bool frameSidebarOpen READ frameSidebarOpen WRITE setFrameSidebarOpen NOTIFY sidebarChanged FINAL)

    Q_PROPERTY(kelora::PlaylistAccordionModel* accordion READ accordion CONSTANT FINAL)
    Q_PROPERTY(kelora::VodTileModel* tiles READ tiles CONSTANT FINAL)
    Q_PROPERTY(kelora::RowListModel* sortOptions READ sortOptions CONSTANT FINAL)
    // Series: the seasons and episodes of the series in the detail view.
    Q_PROPERTY(kelora::SeriesEpisodes* seriesEpisodes READ seriesEpisodes CONSTANT FINAL)
    // "Continue watching": items started and not finished, newest first ({itemId, title, poster,
    // rating, badge, caption, share}).
    Q_PROPERTY(kelora::RowListModel* continueRow READ continueRow CONSTANT FINAL)

    Q_PROPERTY(View view READ view NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool sidebarOpen READ sidebarOpen NOTIFY sidebarChanged FINAL)
    Q_PROPERTY(QString selectedPlaylistId READ selectedPlaylistId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged FINAL)
    // Why the selected provider's last refresh failed (its cached catalogue still shows), or empty.
    Q_PROPERTY(QString unreachableReason READ unreachableReason NOTIFY unreachableChanged FINAL)
    Q_PROPERTY(bool retrying READ retrying NOTIFY unreachableChanged FINAL)
    Q_PROPERTY(QString providerName READ providerName NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY listChanged FINAL)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY listChanged FINAL)
    Q_PROPERTY(int loadedCount READ loadedCount NOTIFY listChanged FINAL)
    Q_PROPERTY(QString heading READ heading NOTIFY listChanged FINAL)
    Q_PROPERTY(QString positionText READ positionText NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY contentTypeChanged FINAL)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentTypeChanged FINAL)
    Q_PROPERTY(int focusedIndex READ focusedIndex WRITE setFocusedIndex NOTIFY focusChanged FINAL)
    Q_PROPERTY(kelora::vod::SortMode sortMode READ sortMode WRITE setSortMode NOTIFY sortChanged FINAL)
    Q_PROPERTY(bool sortMenuOpen READ sortMenuOpen WRITE setSortMenuOpen NOTIFY sortChanged FINAL)

    // Hero and title area.
    Q_PROPERTY(QString heroImage READ heroImage NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString titleText READ titleText NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString metaText READ metaText NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString castText READ castText NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString directorText READ directorText NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString plotText READ plotText NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString detailSubtitle READ detailSubtitle NOTIFY detailChanged FINAL)

    // Detail view.
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY detailChanged FINAL)
    // The secondary action that hands the item to another program.
    Q_PROPERTY(QString externalLabel READ externalLabel NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString downloadLabel READ downloadLabel NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool downloadEnabled READ downloadEnabled NOTIFY detailChanged FINAL)
    // A download left by an earlier run: beside resuming it, it can be cleaned up.
    Q_PROPERTY(bool cleanUpOffered READ cleanUpOffered NOTIFY detailChanged FINAL)
    // Why the last download did not start (a disk too full for it), or empty.
    Q_PROPERTY(QString downloadNotice READ downloadNotice NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString favoriteLabel READ favoriteLabel NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString playbackUrl READ playbackUrl NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString focusedItemId READ focusedItemId NOTIFY focusChanged FINAL)
    Q_PROPERTY(QString selectedEpisodeId READ selectedEpisodeId NOTIFY detailChanged FINAL)
    // What the detail view shows of the focused item ({plot, genre, director, cast, released,
    // duration, rating, age, video, audio, poster, backdrop, trailer}); fills in once the
    // provider's info arrives.
    Q_PROPERTY(QVariantMap details READ detailsMap NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool detailsLoading READ detailsLoading NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool hasTrailer READ hasTrailer NOTIFY detailChanged FINAL)

public:
    // What the screen shows: the poster grid, an item's detail view or the player.
    enum class View { Grid, Detail, Player };
    Q_ENUM(View)

    static constexpr int firstPageSize = 24;
    static constexpr int pageSize = 240;
    static constexpr int loadMoreDistance = 72;

    explicit VodScreenModel(QObject* parent = nullptr);
    ~VodScreenModel() override;

    ContentType contentType() const { return m_type; }
    QString contentTypeText() const;
    void setContentTypeText(const QString& type);
    bool isSeries() const { return m_type == ContentType::Series; }

    MainDataModel* dataModel() const { return m_data; }
    void setDataModel(MainDataModel* data);
    SessionController* session() const { return m_session; }
    void setSession(SessionController* session);
    // For callers without a session controller (tests): the account client for favourites.
    void setAccountClient(std::shared_ptr<AccountClient> client);
    HostBridge* host() const { return m_host; }
    void setHost(HostBridge* host);
    Settings* settings() const { return m_settings; }
    void setSettings(Settings* settings);
    QVariantMap sectionState() const { return m_sectionState; }
    void setSectionState(const QVariantMap& state);
    bool frameSidebarOpen() const { return m_frameSidebarOpen; }
    void setFrameSidebarOpen(bool open);

    PlaylistAccordionModel* accordion() { return &m_accordion; }
    VodTileModel* tiles() { return &m_tiles; }
    RowListModel* sortOptions() { return &m_sortOptions; }
    SeriesEpisodes* seriesEpisodes() { return &m_series; }
    RowListModel* continueRow() { return &m_continueRow; }
    const QList<vod::ContinueEntry>& continueEntries() const { return m_continue; }

    View view() const { return m_view; }
    bool sidebarOpen() const { return m_sidebarOpen; }
    QString selectedPlaylistId() const { return m_playlistId; }
    QString selectedCategoryId() const { return m_categoryId; }
    bool loading() const { return m_loading; }
    QString unreachableReason() const;
    bool retrying() const;
    QString providerName() const;
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int loadedCount() const { return static_cast<int>(m_loaded.size()); }
    QString heading() const;
    QString positionText() const;
    QString loadingText() const { return isSeries() ? u"Preparing series…"_s : u"Preparing movies…"_s; }
    QString emptyText() const {
        return isSeries() ? u"No series in this category"_s : u"No movies in this category"_s;
    }
    int focusedIndex() const { return m_focused; }
    void setFocusedIndex(int index);
    vod::SortMode sortMode() const { return m_sortMode; }
    void setSortMode(vod::SortMode mode);
    bool sortMenuOpen() const { return m_sortMenuOpen; }
    void setSortMenuOpen(bool open);

    QString heroImage() const;
    QString titleText() const;
    QString ratingText() const;
    QString metaText() const;
    QString castText() const;
    QString directorText() const;
    QString plotText() const;
    QString detailSubtitle() const;

    QString playLabel() const;
    QString externalLabel() const;
    bool canPlay() const { return !playbackUrl().isEmpty(); }
    QString downloadLabel() const;
    bool downloadEnabled() const;
    bool cleanUpOffered() const;
    QString downloadNotice() const { return m_downloads.notice(); }
    QString favoriteLabel() const;
    QString playbackUrl() const;
    QString focusedItemId() const;
    QString selectedEpisodeId() const;
    vod::Details details() const;
    QVariantMap detailsMap() const { return details().toMap(); }
    bool detailsLoading() const { return m_detailsLoading; }
    bool hasTrailer() const { return !details().trailer.isEmpty(); }

    // What the screen shows, for tests and the view.
    const QList<vod::VodItem>& shownItems() const { return m_tiles.items(); }
    const QList<vod::CategoryDescriptor>& categoryDescriptors() const { return m_descriptors; }
    QStringList providerIds() const;
    bool durationModesOffered() const { return m_durationOffered; }
    const QList<DownloadRecord>& downloadRecords() const { return m_downloads.records(); }
    QString probeStatus(const QString& downloadId) const { return m_downloads.probeText(downloadId); }
    const QSet<QString>& favorites() const { return m_favorites; }
    DownloadClient* downloadClient() { return m_downloads.client().get(); }
    // The download record of the focused item (for series, of the selected episode).
    const DownloadRecord* focusedDownload() const;
    QString focusedDownloadId() const;

    // The screen became visible: selection, downloads and the first page.
    Q_INVOKABLE void shown();
    // A request from another page ({kind, playlistId, streamId, ...}): opens the item's detail view;
    // with `play` true it plays it too (a series at `episodeId`).
    Q_INVOKABLE void openRequest(const QVariantMap& request);
    Q_INVOKABLE void selectProvider(const QString& playlistId);
    Q_INVOKABLE void selectCategory(const QString& playlistId, const QString& categoryId);
    // A tile was clicked: focus it and open the detail view (for series, load the episodes).
    Q_INVOKABLE void openTile(int index);
    // Keyboard focus on a tile (movies move the focused index with it).
    Q_INVOKABLE void tileFocused(int index);
    Q_INVOKABLE void backToList();
    Q_INVOKABLE void play();
    Q_INVOKABLE void closePlayer();
    Q_INVOKABLE void openExternally();
    Q_INVOKABLE void downloadAction();
    Q_INVOKABLE void cleanUpDownload();
    Q_INVOKABLE void toggleFavorite();
    // Refreshes the selected provider again (the unreachable banner's Retry).
    Q_INVOKABLE void retryProvider();
    // Opens the focused movie's trailer in the browser.
    Q_INVOKABLE void openTrailer();
    Q_INVOKABLE void toggleSortMenu() { setSortMenuOpen(!m_sortMenuOpen); }
    Q_INVOKABLE void chooseSortMode(kelora::vod::SortMode mode);
    // Enter on a "Continue watching" tile: opens the item and plays it (a series at its episode).
    Q_INVOKABLE void resumeContinue(int index);
    // After the player saved a position.
    Q_INVOKABLE void refreshHistory();
    // The screen's keys; true when handled.
    Q_INVOKABLE bool handleKey(int key);

    // Waits until nothing is loading (tests and tools).
    QCoro::Task<void> settled();
    // The next page, as the focus would ask for it.
    void maybeLoadMore();

signals:
    void contentTypeChanged();
    void servicesChanged();
    void sidebarChanged();
    void viewChanged();
    void selectionChanged();
    void listChanged();
    void focusChanged();
    void sortChanged();
    void detailChanged();
    void downloadsChanged();
    void unreachableChanged();

    // Back to the live guide (the key that leaves the screen).
    void guideRequested();
    void categorySelected(const QString& playlistId, const QString& categoryId);
    void requestCloseSidebars();
    void requestOpenSidebars();
    void requestOpenMainSidebar();
    // The view scrolls the focused tile into view.
    void revealFocused();
    // A load finished (page, more, episodes, downloads).
    void settledChanged();

private:
    QString area() const { return isSeries() ? u"series"_s : u"movies"_s; }
    VodCatalog& catalog();
    const VodCatalog& catalog() const { return m_data ? m_data->vodCatalog() : m_ownCatalog; }
    // The panel's info of the focused movie, read when its detail view opens.
    void loadDetails();
    void refreshContinue();
    // Opens an item of the provider wherever it lies in the list; then plays it when asked.
    void openItem(const QString& playlistId, const QString& itemId, bool playAfter, const QString& episodeId);
    void playPending();
    std::optional<QJsonArray> cachedCategories(const QString& playlistId) const;
    void onCatalogueChanged(const QString& playlistId);
    std::optional<ProviderMeta> provider(const QString& playlistId) const;
    // Whether a provider has items of the screen's type (an unknown count counts for a panel only).
    bool hasItems(const QString& playlistId) const;
    QString firstWithItems() const;
    void rebuildProviders();
    void restoreSelection();
    void repairProvider();
    void setSelection(const QString& playlistId, const QString& categoryId);
    void setExpanded(const QStringList& ids);
    void persistSidebar();
    void loadCategories();
    void repairCategory();
    void updateAccordion();
    void onProviderChanged();
    void loadPage();
    void applyList();
    void setView(View view);
    void setLoading(bool loading);
    void updateSortOptions();
    void reloadDownloads();
    void probeFocused();
    const vod::VodItem* focusedItem() const;
    const vod::Episode* selectedEpisode() const;
    QString remoteUrl() const;
    QString focusedExtension() const;
    std::optional<ProviderRecord> providerRecord() const;
    QJsonObject currentFavoriteRecord() const;
    bool busy() const { return m_pending > 0; }
    void track(QCoro::Task<void> task);

    QCoro::Task<void> loadCategoriesFor(QString playlistId);
    static QCoro::Task<void> loadWarmup(QPointer<VodScreenModel> self, QPointer<VodCatalog> from,
                                        QString playlistId, ContentType type,
                                        std::shared_ptr<AccountClient> account);
    QCoro::Task<void> loadPageTask(QString playlistId, QString categoryId, quint64 generation);
    QCoro::Task<void> loadMoreTask(QString playlistId, QString categoryId, qint64 offset, quint64 generation);
    QCoro::Task<void> toggleFavoriteTask(QString playlistId, QString itemId, QString title, QString poster);

    ContentType m_type = ContentType::Vod;
    QPointer<MainDataModel> m_data;
    VodCatalog m_ownCatalog; // without a data model (tests)
    QPointer<SessionController> m_session;
    std::shared_ptr<AccountClient> m_account;
    QPointer<HostBridge> m_host;
    QPointer<Settings> m_settings;
    std::unique_ptr<PlaybackStateStore> m_playback;
    DownloadController m_downloads;
    QVariantMap m_sectionState;
    bool m_frameSidebarOpen = false;
    bool m_shown = false;

    PlaylistAccordionModel m_accordion;
    VodTileModel m_tiles;
    RowListModel m_sortOptions{{u"modeId"_s, u"mode"_s, u"label"_s, u"current"_s}};

    QList<ProviderMeta> m_providers;
    QString m_playlistId;
    QString m_categoryId = u"all"_s;
    QStringList m_expanded;
    qreal m_scrollTop = 0;
    bool m_stateStored = false;
    QSet<QString> m_loadingCategories;
    QList<vod::CategoryDescriptor> m_descriptors;

    View m_view = View::Grid;
    bool m_sidebarOpen = false;
    QList<vod::VodItem> m_loaded;
    bool m_hasMore = false;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_appending = false; // chunks of a fetched category are still being appended
    quint64 m_generation = 0;
    QString m_warmupFor;
    QSet<QString> m_favorites;
    QSet<QString> m_history;
    QList<QString> m_historyOrder;
    int m_focused = 0;
    vod::SortMode m_sortMode = vod::SortMode::TitleAsc;
    bool m_sortMenuOpen = false;
    bool m_durationOffered = false;

    int m_pending = 0; // loads in flight, for settled()
    std::optional<ProxyConfig> m_proxy;

    SeriesEpisodes m_series;
    RowListModel m_continueRow{
        {u"itemId"_s, u"title"_s, u"poster"_s, u"rating"_s, u"badge"_s, u"caption"_s, u"share"_s}};
    QList<vod::ContinueEntry> m_continue;
    QSet<QString> m_seasonsRequested; // series whose episodes the row asked for
    struct PendingPlay {
        QString itemId;
        QString episodeId;
    };
    std::optional<PendingPlay> m_pendingPlay;
    bool m_detailsLoading = false;
    quint64 m_detailsGeneration = 0;
};

} // namespace kelora
