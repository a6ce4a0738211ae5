#pragma once

#include "account/session_controller.h"
#include "host/host_bridge.h"
#include "loader/main_data_model.h"
#include "nav_items.h"
#include "platform/settings.h"
#include "shell_state.h"
#include "ui/browse/playlist_accordion_model.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("loader/main_data_model.h")

namespace kelora {

class BackLayer;

using Qt::Literals::StringLiterals::operator""_s;

// The signed-in user's navigation: which page shows, the live provider and category, the Movies
// and Series selections, how far the sidebar is open and the accordion's expanded providers and
// offset. It restores all of that once the providers are known, stores it on every change, and
// takes its providers and categories from the MainDataModel it is given (or makes one for the
// session), holding no catalogue of its own. The live rows, their focus and the preview belong
// to the live screen (LiveScreenModel).
class MainShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::SessionController* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    Q_PROPERTY(kelora::HostBridge* host READ host WRITE setHost NOTIFY hostChanged FINAL)
    // Where the shell state is kept; without settings nothing is restored or saved.
    Q_PROPERTY(kelora::Settings* settings READ settings WRITE setSettings NOTIFY settingsChanged FINAL)
    Q_PROPERTY(kelora::ShellPages::Page page READ page NOTIFY currentPageChanged FINAL)
    // The page's text form (pageId()), as the stored state and the pages' object names have it.
    Q_PROPERTY(QString currentPage READ currentPage NOTIFY currentPageChanged FINAL)
    Q_PROPERTY(int sidebarState READ sidebarState NOTIFY sidebarStateChanged FINAL)
    Q_PROPERTY(QString selectedPlaylistId READ selectedPlaylistId NOTIFY liveSelectionChanged FINAL)
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY liveSelectionChanged FINAL)
    Q_PROPERTY(QVariantMap moviesSectionState READ moviesSectionState NOTIFY sectionStatesChanged FINAL)
    Q_PROPERTY(QVariantMap seriesSectionState READ seriesSectionState NOTIFY sectionStatesChanged FINAL)
    Q_PROPERTY(QStringList expandedPlaylists READ expandedPlaylists NOTIFY expandedPlaylistsChanged FINAL)
    Q_PROPERTY(qreal accordionScrollTop READ accordionScrollTop NOTIFY accordionScrollTopChanged FINAL)
    Q_PROPERTY(bool restored READ restored NOTIFY restoredChanged FINAL)
    Q_PROPERTY(bool playlistsLoading READ playlistsLoading NOTIFY playlistsChanged FINAL)
    Q_PROPERTY(int playlistCount READ playlistCount NOTIFY playlistsChanged FINAL)
    Q_PROPERTY(View view READ view NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged FINAL)
    Q_PROPERTY(QString selectedPlaylistName READ selectedPlaylistName NOTIFY captionChanged FINAL)
    Q_PROPERTY(QString selectedCategoryName READ selectedCategoryName NOTIFY captionChanged FINAL)
    Q_PROPERTY(bool livePage READ livePage NOTIFY currentPageChanged FINAL)
    Q_PROPERTY(kelora::NavItemsModel* navItems READ navItems CONSTANT FINAL)
    Q_PROPERTY(kelora::PlaylistAccordionModel* liveAccordion READ liveAccordion CONSTANT FINAL)
    Q_PROPERTY(QVariantMap pendingOpen READ pendingOpen NOTIFY pendingOpenChanged FINAL)
    // The loader's data, for the pages that show it.
    Q_PROPERTY(kelora::MainDataModel* dataModel READ dataModel NOTIFY dataModelChanged FINAL)
public:
    // What the window shows for the signed-in user, in order of precedence.
    enum class View { LoadingPlaylists, NoPlaylists, Playlists, Devices, Frame };
    Q_ENUM(View)

    explicit MainShell(QObject* parent = nullptr);
    ~MainShell() override;

    // The data the shell reads; without one, setting the session makes one for it.
    void setDataModel(MainDataModel* data);
    MainDataModel* dataModel() const { return m_data; }

    SessionController* session() const { return m_session; }
    void setSession(SessionController* session);
    HostBridge* host() const { return m_host; }
    void setHost(HostBridge* host);
    Settings* settings() const { return m_settings; }
    void setSettings(Settings* settings);

    Page page() const { return m_page; }
    QString currentPage() const { return pageId(m_page); }
    int sidebarState() const { return m_sidebar; }
    QString selectedPlaylistId() const { return m_playlistId; }
    QString selectedCategoryId() const { return m_categoryId; }
    QVariantMap moviesSectionState() const;
    QVariantMap seriesSectionState() const;
    QStringList expandedPlaylists() const { return m_expanded; }
    qreal accordionScrollTop() const { return m_scrollTop; }
    bool restored() const { return m_restored; }
    bool playlistsLoading() const;
    int playlistCount() const;
    View view() const;
    QString caption() const;
    QString selectedPlaylistName() const;
    QString selectedCategoryName() const;
    bool livePage() const { return ShellPages::isLive(m_page); }
    NavItemsModel* navItems() { return &m_nav; }
    PlaylistAccordionModel* liveAccordion() { return &m_accordion; }
    QVariantMap pendingOpen() const { return m_pendingOpen; }

    // Reads the stored state (all defaults when there is none or it does not parse).
    ShellState loadShellState() const;
    // Applies the stored state to the current providers, once.
    void restoreShellState();
    // Writes the whole state over the stored record; nothing before the restore.
    void saveShellState();

    Q_INVOKABLE void showPage(kelora::ShellPages::Page page);
    // A category chosen in the accordion: the live selection (or the Movies or Series one), and
    // the sidebar closes.
    Q_INVOKABLE void selectCategory(const QString& playlistId, const QString& categoryId);
    // The live category is gone: another one, with the sidebar as it is.
    Q_INVOKABLE void repairLiveSelection(const QString& playlistId, const QString& categoryId);
    Q_INVOKABLE void setSidebarState(int state);
    Q_INVOKABLE void toggleSidebar();
    Q_INVOKABLE void setExpandedPlaylists(const QStringList& ids);
    Q_INVOKABLE void setAccordionScroll(qreal offset);
    Q_INVOKABLE void logOut();
    // What choosing an entry in the sidebar does: the entry's page first (About opens its dialog
    // instead), then the entry's effect.
    Q_INVOKABLE void chooseNavItem(const QString& id);
    // Escape while the shell shows: closes the sidebar; true when it did.
    Q_INVOKABLE bool closeSidebar();
    // The Back rule (Escape, Backspace, a remote's Back) once no control or pop-up took the key:
    // the layer a page opened last closes (see BackLayer); else an open sidebar closes; else the
    // previous page shows (the guide when there is none); on the guide the sidebar opens. Never a
    // dead key.
    Q_INVOKABLE void back();
    // A page's own "Back": the previous page, else the guide.
    Q_INVOKABLE void leavePage();
    // The pages that back() and leavePage() return to, oldest first.
    QList<Page> pageHistory() const { return m_history; }
    void layerOpened(BackLayer* layer);
    void removeLayer(BackLayer* layer);
    // The shell is on screen: asks the host once for the main window's size.
    Q_INVOKABLE void shown();
    // Another page (search) asks to show one item: {"kind": "channel", "programme", "movie" or
    // "series", "playlistId", "streamId", and whatever else the item's page needs}. The item's
    // page becomes current and takes the request with takePendingOpen() when it shows.
    Q_INVOKABLE void openItem(const QVariantMap& request);
    Q_INVOKABLE QVariantMap takePendingOpen();
    // The providers page changed the provider list: fetch it again.
    Q_INVOKABLE void reloadPlaylists();
    // Category preferences changed: show the cached lists again with them.
    Q_INVOKABLE void reloadCategories();

signals:
    void sessionChanged();
    void hostChanged();
    void settingsChanged();
    void currentPageChanged();
    void sidebarStateChanged();
    void liveSelectionChanged();
    void sectionStatesChanged();
    void expandedPlaylistsChanged();
    void accordionScrollTopChanged();
    void restoredChanged();
    void playlistsChanged();
    void viewChanged();
    void captionChanged();
    void aboutRequested();
    void logoutRequested();
    void pendingOpenChanged();
    void dataModelChanged();

private:
    void onPlaylistsChanged();
    void onCatalogueChanged();
    void applyFollowUps();
    void repairLiveCategory();
    void updateAccordion();
    void setPage(Page page);
    // A page the user goes to: the current one is remembered for back().
    void navigate(Page page);
    void setLiveSelection(const QString& playlistId, const QString& categoryId);
    void setSections(const SectionState& movies, const SectionState& series);
    void notifyDerived();
    QStringList loadedCategoryIds(const QString& playlistId, bool* loaded) const;
    QCoro::Task<void> requestWindowSize();

    QPointer<SessionController> m_session;
    QPointer<HostBridge> m_host;
    QPointer<Settings> m_settings;
    QJsonObject readStoredState() const;
    void writeStoredState(const QJsonObject& state);
    std::unique_ptr<MainDataModel> m_ownedData;
    MainDataModel* m_data = nullptr;

    Page m_page = Page::Guide;
    QString m_playlistId;
    QString m_categoryId;
    int m_sidebar = 0;
    SectionState m_movies;
    SectionState m_series;
    QVariantMap m_pendingOpen;
    QStringList m_expanded;
    qreal m_scrollTop = 0;
    bool m_restored = false;
    bool m_shown = false;
    View m_view = View::LoadingPlaylists;
    QString m_caption;

    QList<Page> m_history;
    QList<QPointer<BackLayer>> m_layers; // open ones, the last opened last

    NavItemsModel m_nav;
    PlaylistAccordionModel m_accordion;
};

} // namespace kelora
