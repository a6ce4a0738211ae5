#pragma once

#include "channel_history.h"
#include "guide_index.h"
#include "guide_rows_model.h"
#include "guide_window.h"
#include "loader/main_data_model.h"
#include "platform/settings.h"
#include "preview_channel.h"

#include <QCoroQmlTask>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kelora {

// What the live screen reads of the loader, as one value (tests hand it in directly).
struct LiveData {
    struct Provider {
        QString id, name;
        QVariantMap record; // what the player needs to build stream URLs
    };
    QList<Provider> playlists;
    QHash<QString, ProviderLiveData> byPlaylist;
    QHash<QString, QJsonArray> epg;
    QHash<QString, QSet<QString>> favorites;
};

// The live TV screen over the shell's live selection and the loader's data: the one owner of the
// guide's rows, the focused row and the previewed channel. It keeps the time window, the
// current-programme panel, the category repair, the channel menu's actions and the channel
// history handed to the broadcast overlay. The shell stores only the selection (provider and
// category); a row click previews the channel on that very row.
class LiveScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::MainDataModel* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    // Where the channel history is kept; without settings it lives in memory only.
    Q_PROPERTY(kelora::Settings* settings READ settings WRITE setSettings NOTIFY settingsChanged FINAL)
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString categoryId READ categoryId WRITE setCategoryId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(int focusedIndex READ focusedIndex WRITE setFocusedIndex NOTIFY focusChanged FINAL)
    Q_PROPERTY(kelora::PreviewChannel previewChannel READ previewChannel NOTIFY previewChanged FINAL)
    Q_PROPERTY(PreviewMode previewMode READ previewMode WRITE setPreviewMode NOTIFY previewChanged FINAL)
    Q_PROPERTY(QDateTime clock READ clock WRITE setClock NOTIFY windowChanged FINAL)

    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY rowsChanged FINAL)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsChanged FINAL)
    Q_PROPERTY(bool guideReady READ guideReady NOTIFY guideChanged FINAL)

    Q_PROPERTY(QStringList windowLabels READ windowLabels NOTIFY windowChanged FINAL)
    Q_PROPERTY(QString dateText READ dateText NOTIFY windowChanged FINAL)
    Q_PROPERTY(double nowX READ nowX NOTIFY windowChanged FINAL)
    Q_PROPERTY(int timelineWidth READ timelineWidth NOTIFY windowChanged FINAL)
    // Days back and ahead: 0 is the now-window; other days show the whole local day from the
    // days store, back as far as the provider's catch-up depth and up to a week ahead.
    Q_PROPERTY(int dayOffset READ dayOffset WRITE setDayOffset NOTIFY windowChanged FINAL)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY windowChanged FINAL)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY windowChanged FINAL)
    Q_PROPERTY(QString dayLabel READ dayLabel NOTIFY windowChanged FINAL)
    // Where a newly shown window's timeline starts scrolled to: a day opens at the current time
    // of day.
    Q_PROPERTY(double scrollStart READ scrollStart NOTIFY windowChanged FINAL)
    // Seconds since the epoch, as a double: QML has no 64-bit integer.
    Q_PROPERTY(double windowOrigin READ windowOriginSeconds NOTIFY windowChanged FINAL)

    Q_PROPERTY(bool hasFocused READ hasFocused NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString focusedName READ focusedName NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString focusedNumber READ focusedNumber NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString focusedLogo READ focusedLogo NOTIFY panelChanged FINAL)
    Q_PROPERTY(bool focusedFavorite READ focusedFavorite NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString panelDetail READ panelDetail NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString panelDescription READ panelDescription NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString providerName READ providerName NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString categoryText READ categoryText NOTIFY panelChanged FINAL)

    Q_PROPERTY(bool previewShown READ previewShown NOTIFY previewChanged FINAL)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY previewChanged FINAL)
    Q_PROPERTY(QVariantMap provider READ provider NOTIFY providerChanged FINAL)
    Q_PROPERTY(QVariantMap previewProgram READ previewProgram NOTIFY previewProgramChanged FINAL)
    Q_PROPERTY(QVariantList history READ history NOTIFY historyChanged FINAL)
    // Counts changes of the favourite sets, for bindings over isFavoriteRow().
    Q_PROPERTY(int favoritesRevision READ favoritesRevision NOTIFY favoritesChanged FINAL)
    // The digits of a channel number being typed (empty while none); it is taken when typing
    // pauses for numberDelay ms, or at once with Enter.
    Q_PROPERTY(QString typedNumber READ typedNumber NOTIFY typedNumberChanged FINAL)
    // How long the focus rests on a row before the strip's preview follows it (keys only).
    Q_PROPERTY(int followDelay READ followDelay WRITE setFollowDelay NOTIFY followDelayChanged FINAL)
    // The sound of the live players, shared by the strip and full screen (0-100).
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY volumeChanged FINAL)

public:
    // Where the previewed channel shows: nowhere, in the strip or full screen.
    enum PreviewMode { NoPreview, Bar, FullScreen };
    Q_ENUM(PreviewMode)

    explicit LiveScreenModel(QObject* parent = nullptr);
    ~LiveScreenModel() override;

    MainDataModel* source() const { return m_source; }
    void setSource(MainDataModel* source);
    Settings* settings() const { return m_settings; }
    void setSettings(Settings* settings);
    // Replaces what the screen reads (the source's data when there is a source).
    void setData(const LiveData& data);

    QString playlistId() const { return m_playlistId; }
    void setPlaylistId(const QString& id);
    QString categoryId() const { return m_categoryId; }
    void setCategoryId(const QString& id);
    int focusedIndex() const { return m_focused; }
    void setFocusedIndex(int index);
    PreviewChannel previewChannel() const { return m_preview; }
    PreviewMode previewMode() const { return m_previewMode; }
    // Back to the strip, full screen, or off (which forgets the channel).
    void setPreviewMode(PreviewMode mode);
    QDateTime clock() const { return m_clock; }
    void setClock(const QDateTime& clock);

    QAbstractItemModel* rows() { return &m_rows; }
    GuideRowsModel& rowsModel() { return m_rows; }
    int channelCount() const { return m_rows.count(); }
    QString emptyText() const;
    bool guideReady() const { return m_rows.guideReady(); }

    QStringList windowLabels() const { return m_window.labels; }
    QString dateText() const { return m_window.dateText; }
    double nowX() const { return m_window.nowX; }
    qint64 windowOrigin() const { return m_window.origin; }
    double windowOriginSeconds() const { return static_cast<double>(m_window.origin); }
    int timelineWidth() const { return m_window.width; }
    int dayOffset() const { return m_dayOffset; }
    void setDayOffset(int offset);
    bool canGoBack() const { return m_dayOffset > -m_depthDays; }
    bool canGoForward() const { return m_dayOffset < maxDaysAhead; }
    QString dayLabel() const;
    double scrollStart() const;
    static constexpr int maxDaysAhead = 7;

    bool hasFocused() const { return m_focused >= 0 && m_focused < m_rows.count(); }
    QString panelTitle() const;
    QString focusedName() const { return m_rows.nameAt(focusedRow()); }
    QString focusedNumber() const;
    QString focusedLogo() const;
    bool focusedFavorite() const { return m_rows.isFavoriteAt(focusedRow()); }
    QString panelDetail() const;
    QString panelDescription() const;
    QString providerName() const;
    QString categoryText() const;

    bool previewShown() const;
    bool fullscreen() const;
    QVariantMap provider() const;
    QVariantMap previewProgram() const;
    QVariantList history() const { return m_history; }
    int favoritesRevision() const { return m_favoritesRevision; }

    QString typedNumber() const { return m_typed; }
    int followDelay() const { return m_followTimer.interval(); }
    void setFollowDelay(int ms);
    int volume() const { return m_volume; }
    void setVolume(int volume);
    bool muted() const { return m_muted; }
    void setMuted(bool muted);
    static constexpr int numberDelay = 1500;
    static constexpr int volumeStep = 5;

    // Keyboard and remote. Moves the focused row by `delta` rows, kept within the list; while the
    // strip previews a channel it follows the focus once the focus rests (followDelay).
    Q_INVOKABLE void moveFocus(int delta);
    // Another channel of the category in the player, `delta` places away from the one playing
    // (or the focused one), wrapping at the ends; the strip opens when nothing plays.
    Q_INVOKABLE void zap(int delta);
    // The channel played before the current one; false without one.
    Q_INVOKABLE bool previousChannel();
    // One digit of a channel number; the number is taken after a pause, or by commitNumber().
    Q_INVOKABLE void typeDigit(int digit);
    // Takes the typed number: its channel plays ("0" alone: the previous channel). False when
    // nothing was typed or no channel has that number.
    Q_INVOKABLE bool commitNumber();
    // The player keys of the live page (numbers, channel, volume, mute; in full screen also the
    // arrows and Page keys). True when the key was one of them.
    Q_INVOKABLE bool playerKey(int key, const QString& text);

    // The live categories of a provider: "Favorites" first while one of its channels is one.
    QList<LiveCategory> categories(const QString& playlistId) const;

    // The channel on a row; empty without that row.
    PreviewChannel channelAt(int row) const;
    Q_INVOKABLE int rowOfKey(const QString& key) const { return m_rows.rowOfKey(key); }
    Q_INVOKABLE QString keyAt(int row) const { return m_rows.keyAt(row); }
    // A click on a row: its channel in the strip, or full screen when it already shows there.
    Q_INVOKABLE void chooseRow(int row);
    // A row's channel full screen (-1: the focused row's).
    Q_INVOKABLE void showFullScreen(int row);
    Q_INVOKABLE void stopPreview() { setPreviewMode(NoPreview); }
    // Focus on the row of a channel key; unchanged when no row has it.
    Q_INVOKABLE void focusChannel(const QString& key);
    // A channel of the channel history full screen; false when the provider no longer has it.
    Q_INVOKABLE bool playHistoryChannel(const QString& channelId);
    Q_INVOKABLE QString menuTitle(int row) const;
    Q_INVOKABLE bool isFavoriteRow(int row) const;
    // Toggles the favourite of a row (-1: the focused one); true when it changed.
    Q_INVOKABLE QCoro::QmlTask toggleFavorite(int row);
    // A history entry's channel among all of the provider's channels, numbered by its place in
    // the full sorted list; empty when the provider no longer has it.
    PreviewChannel historyChannel(const QString& channelId) const;
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void previousDay() { setDayOffset(m_dayOffset - 1); }
    Q_INVOKABLE void nextDay() { setDayOffset(m_dayOffset + 1); }
    Q_INVOKABLE void today() { setDayOffset(0); }
    // What the catch-up player needs for a row's past programme that starts at `start`:
    // {url, fallbackUrl, title, description, channelName, timeRange, playlistId, streamId, start,
    // stop}; empty when the programme is not (or no longer) available again.
    Q_INVOKABLE QCoro::QmlTask catchupAt(int row, qint64 start);
    QCoro::Task<QVariantMap> catchupItem(int row, qint64 start);
    // A request to show a channel ({kind: "channel"|"programme", playlistId, streamId}):
    // {playlistId, categoryId, channelKey}, or empty when the channel is unknown.
    QVariantMap resolveOpen(const QVariantMap& request) const;
    // Shows the channel of such a request: asks for its provider and category (selectRequested,
    // which the shell answers at once), then focuses it and previews it in the strip. False when
    // the channel is unknown.
    Q_INVOKABLE bool openChannel(const QVariantMap& request);
    // The previewed channel's neighbour in the list (+1 next, -1 previous, wrapping), shown where
    // the preview shows: the desktop's next and previous.
    Q_INVOKABLE void stepChannel(int delta);
    // The future programme of a row a reminder would be for: the one at timeline x `cursorX` when
    // it is still to come, else the next one to start ({playlistId, streamId, epgChannelId,
    // channelName, title, start, stop}); empty when the row has none.
    Q_INVOKABLE QVariantMap reminderTarget(int row, double cursorX) const;
    // What a recording of a row's channel would be: the channel ({playlistId, providerName,
    // provider, channelId, channelName, channelUrl}) with the programme at timeline x `cursorX`
    // when it is on now or still to come, else the one on now ({title, start, stop}); without
    // those when the guide has none. Empty without the row.
    Q_INVOKABLE QVariantMap recordTarget(int row, double cursorX) const;
    // The vertical offset that keeps a row in view.
    Q_INVOKABLE double revealOffset(int index, double y, double height) const {
        return guide::revealOffset(index, y, height, m_rows.count());
    }

signals:
    void sourceChanged();
    void settingsChanged();
    void selectionChanged();
    void focusChanged();
    void previewChanged();
    void rowsChanged();
    void guideChanged();
    void windowChanged();
    void panelChanged();
    void providerChanged();
    void previewProgramChanged();
    void historyChanged();
    void favoritesChanged();
    // The selected category is not among the provider's: select this one instead (focus 0).
    void categoryRepair(const QString& playlistId, const QString& categoryId);
    // A channel to show lives in this provider and category: select them.
    void selectRequested(const QString& playlistId, const QString& categoryId);
    // A day's programmes arrived from the store.
    void dayLoaded();
    void typedNumberChanged();
    void followDelayChanged();
    void volumeChanged();

private:
    enum class Change { Catalogue, Guide, Favorites };
    void pullSource(Change change);
    void rebuildRows();
    void refreshGuide();
    void repairCategory();
    void updateWindow();
    void loadDay();
    void checkCategory();
    void recordHistory();
    void loadHistory();
    void setPreview(const PreviewChannel& channel, PreviewMode mode);
    // After the selection moved to a channel's category: that channel focused and in the strip.
    void previewOpened(const QString& key);
    void updatePlaying();
    void followFocus();
    void playRow(int row);
    void followReminders();
    int focusedRow() const { return hasFocused() ? m_focused : -1; }
    const GuideProgramme* focusedProgramme() const;
    QString selectedCategoryName() const;
    GuideCache* guideCache();
    // A provider's channels sorted by name: the loader's when it made one, else made here once.
    std::shared_ptr<const LiveChannelOrder> channelOrder(const QString& playlistId) const;
    static QCoro::Task<bool> toggle(QPointer<LiveScreenModel> self, QPointer<MainDataModel> source,
                                    QString playlistId, QJsonObject channel, QString key);

    QPointer<MainDataModel> m_source;
    QPointer<Settings> m_settings;
    LiveData m_data;
    mutable QHash<QString, std::shared_ptr<const LiveChannelOrder>> m_orders; // of m_data
    std::unique_ptr<GuideCache> m_ownCache;
    QString m_playlistId;
    QString m_categoryId;
    int m_focused = 0;
    PreviewChannel m_preview;
    PreviewMode m_previewMode = NoPreview;
    QDateTime m_clock = QDateTime::currentDateTimeUtc();
    guide::Window m_window;
    GuideRowsModel m_rows;
    QVariantList m_history;
    QString m_recorded; // "{provider}\n{channel}" last recorded while full screen
    int m_favoritesRevision = 0;
    bool m_repairQueued = false;
    int m_dayOffset = 0;
    int m_depthDays = 0;
    quint64 m_dataGeneration = 0; // counts handed-in data
    QString m_depthOf;            // provider and data the depth was taken from
    std::shared_ptr<const GuideIndex> m_dayIndex;
    std::shared_ptr<const GuideIndex> m_nowIndex;
    quint64 m_dayGeneration = 0;
    PreviewChannel m_previous; // the channel that played before m_preview
    QString m_typed;
    QTimer m_numberTimer;
    QTimer m_followTimer;
    int m_volume = 100;
    bool m_muted = false;
};

} // namespace kelora
