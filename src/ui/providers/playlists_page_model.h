#pragma once

#include "pending_delete.h"
#include "record_rows_model.h"

#include "account/session_controller.h"
#include "platform/result.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// The providers as the list view shows them, newest first, with what each row's buttons need.
class ProviderRowsModel : public RecordRowsModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        UrlRole,
        DetailRole, // "Xtream Codes · {url}" or "M3U · {url}"
        HasGuideRole,
        RefreshingRole,
        GuideRefreshingRole,
    };
    Q_ENUM(Roles)

    using RecordRowsModel::RecordRowsModel;

    void setBusy(const QSet<QString>& refreshing, const QSet<QString>& guides);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QSet<QString> m_refreshing;
    QSet<QString> m_guides;
};

// The providers page: the list of the user's providers with refresh and guide refresh of one or
// all, the add and edit form with its staged save, and deletion. The list's controls are numbered
// for the keyboard highlight four per provider (open, categories, refresh, guide refresh), then
// "Add Playlist", "Refresh All Playlists" and "Refresh All EPG".
class PlaylistsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::SessionController* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    // First-provider mode: the add form opens by itself once the list has loaded empty.
    Q_PROPERTY(bool initialAdd READ initialAdd WRITE setInitialAdd NOTIFY initialAddChanged FINAL)
    Q_PROPERTY(kelora::ProviderRowsModel* providers READ providers CONSTANT FINAL)
    Q_PROPERTY(QString view READ view NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(QString pageError READ pageError NOTIFY pageErrorChanged FINAL)
    Q_PROPERTY(int highlight READ highlight WRITE setHighlight NOTIFY highlightChanged FINAL)
    Q_PROPERTY(int highlightCount READ highlightCount NOTIFY highlightChanged FINAL)
    Q_PROPERTY(bool refreshingAll READ refreshingAll NOTIFY refreshingChanged FINAL)
    Q_PROPERTY(bool refreshingAllGuides READ refreshingAllGuides NOTIFY refreshingChanged FINAL)
    // The form.
    Q_PROPERTY(bool editMode READ editMode NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString editingId READ editingId NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY formChanged FINAL)
    Q_PROPERTY(QString url MEMBER m_url NOTIFY formChanged FINAL)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY formChanged FINAL)
    Q_PROPERTY(QString username MEMBER m_username NOTIFY formChanged FINAL)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY formChanged FINAL)
    Q_PROPERTY(QString epgUrl MEMBER m_epgUrl NOTIFY formChanged FINAL)
    Q_PROPERTY(bool passwordShown MEMBER m_passwordShown NOTIFY formChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged FINAL)
    Q_PROPERTY(QString stage READ stage NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString stageText READ stageText NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString stageBadge READ stageBadge NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString stageLine READ stageLine NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged FINAL)
    // Deletion.
    Q_PROPERTY(QString deleteTarget READ deleteTarget NOTIFY deleteChanged FINAL)
    Q_PROPERTY(QString deleteTargetName READ deleteTargetName NOTIFY deleteChanged FINAL)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deleteChanged FINAL)
    // The provider whose categories the manager shows ("categories" view).
    Q_PROPERTY(QJsonObject categoriesProvider READ categoriesProvider NOTIFY viewChanged FINAL)
public:
    explicit PlaylistsPageModel(QObject* parent = nullptr);

    // The URL as stored: trimmed, with "http://" in front unless it names http or https.
    Q_INVOKABLE static QString normaliseUrl(const QString& url);
    // What the save shows for a stage: {badge, explanatory line}.
    static QString badgeOf(const QString& stage);
    static QString lineOf(const QString& stage);
    // The progress text of a catalogue load report.
    static QString progressText(const QString& step, int value);

    SessionController* session() const { return m_session; }
    void setSession(SessionController* session);
    bool initialAdd() const { return m_initialAdd; }
    void setInitialAdd(bool on);
    ProviderRowsModel* providers() { return &m_rows; }
    QString view() const { return m_view; }
    bool loading() const { return m_loading; }
    QString pageError() const { return m_pageError; }
    int highlight() const { return m_highlight; }
    void setHighlight(int index);
    // Without providers only "Add Your First Playlist" shows.
    int highlightCount() const { return m_rows.count() == 0 ? 1 : 4 * m_rows.count() + 3; }
    bool refreshingAll() const { return m_refreshingAll; }
    bool refreshingAllGuides() const { return m_refreshingAllGuides; }
    bool editMode() const { return !m_editing.isEmpty(); }
    QString editingId() const { return m_editing.value("id").toString(); }
    QString type() const { return m_type; }
    void setType(const QString& type);
    bool saving() const { return m_saving; }
    QString stage() const { return m_stage; }
    QString stageText() const { return m_stageText; }
    QString stageBadge() const { return badgeOf(m_stage); }
    QString stageLine() const { return lineOf(m_stage); }
    QString saveError() const { return m_saveError; }
    QString deleteTarget() const { return m_delete.target(); }
    QString deleteTargetName() const;
    bool deleting() const { return m_delete.running(); }
    QJsonObject categoriesProvider() const { return m_categoriesProvider; }
    bool isRefreshing(const QString& id) const { return m_refreshing.contains(id); }
    bool isGuideRefreshing(const QString& id) const { return m_guideRefreshing.contains(id); }

    // Loads the list; the page does this once when it opens.
    Q_INVOKABLE void load();
    Q_INVOKABLE void openAdd();
    Q_INVOKABLE void openEdit(const QString& id);
    Q_INVOKABLE void openCategories(const QString& id);
    // Back to the list from the form or the category manager; the list loads again.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void save();
    Q_INVOKABLE void refresh(const QString& id);
    Q_INVOKABLE void refreshGuide(const QString& id);
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void refreshAllGuides();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void confirmDelete();
    // List-view keys: "ArrowUp", "ArrowDown", "Enter" move or activate the highlight, "Escape"
    // asks to go back. True when the key was the page's.
    Q_INVOKABLE bool handleKey(const QString& name);
    // Whether the control numbered `index` can be used now.
    Q_INVOKABLE bool controlEnabled(int index) const;
    Q_INVOKABLE void activate(int index);

signals:
    void sessionChanged();
    void initialAddChanged();
    void viewChanged();
    void loadingChanged();
    void pageErrorChanged();
    void highlightChanged();
    void refreshingChanged();
    void formChanged();
    void savingChanged();
    void stageChanged();
    void saveErrorChanged();
    void deleteChanged();
    // The provider list or a provider's catalogue changed: the shell fetches its list again.
    void playlistsChanged();
    // Category preferences changed: the shell reloads its cached lists.
    void categoriesChanged();
    void backRequested();

private:
    std::shared_ptr<AccountClient> client() const;
    void setView(const QString& view);
    void setLoading(bool on);
    void setPageError(const QString& error);
    void setSaving(bool on);
    void setStage(const QString& stage, const QString& text);
    void setSaveError(const QString& error);
    void setRefreshing(const QString& id, bool on, bool guide);
    void clearForm();
    void maybeOpenInitialAdd();
    QCoro::Task<void> loadList();
    QCoro::Task<void> runSave();
    QCoro::Task<Status> refreshOne(QJsonObject record);
    QCoro::Task<Status> refreshGuideOne(QJsonObject record);
    QCoro::Task<void> runRefreshAll();
    QCoro::Task<void> runRefreshAllGuides();

    QPointer<SessionController> m_session;
    ProviderRowsModel m_rows;
    bool m_initialAdd = false;
    bool m_initialAddDone = false;
    QString m_view = u"list"_s;
    bool m_loading = true;
    int m_loadGeneration = 0;
    QString m_pageError;
    int m_highlight = 0;
    QSet<QString> m_refreshing;
    QSet<QString> m_guideRefreshing;
    bool m_refreshingAll = false;
    bool m_refreshingAllGuides = false;
    QJsonObject m_editing;
    // A record that a failed save of the add form created: saving again updates it.
    QString m_createdId;
    QString m_name, m_url, m_type = u"m3u"_s, m_username, m_password, m_epgUrl;
    bool m_passwordShown = false;
    bool m_saving = false;
    QString m_stage = u"validating"_s;
    QString m_stageText;
    QString m_saveError;
    PendingDelete m_delete;
    QJsonObject m_categoriesProvider;
};

} // namespace kelora
