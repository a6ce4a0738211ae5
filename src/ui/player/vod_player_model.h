#pragma once

#include "platform/kinds.h"

#include "desktop/session_link.h"
#include "host/host_bridge.h"
#include "platform/settings.h"
#include "player/media_engine.h"
#include "player/playback_state.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

class HostWindow;

// The VOD player view of the Movies and Series screens: narrates each stage of opening the
// stream, resumes at the saved position and saves it, shows a message when the stream cannot be
// played, and holds the window in full screen while it is open.
class VodPlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged FINAL)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY inputsChanged FINAL)
    // Another address of the same item, tried once when the first one fails (catch-up's second
    // timeshift form).
    Q_PROPERTY(QString fallbackUrl READ fallbackUrl WRITE setFallbackUrl NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString itemType READ itemType WRITE setItemType NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString episodeId READ episodeId WRITE setEpisodeId NOTIFY inputsChanged FINAL)
    Q_PROPERTY(kelora::HostBridge* host READ host WRITE setHost NOTIFY hostChanged FINAL)
    // What plays and its poster, for the desktop's media controls.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString artUrl READ artUrl WRITE setArtUrl NOTIFY inputsChanged FINAL)
    // Where positions are kept when no store was given; QML passes the Settings singleton.
    Q_PROPERTY(kelora::Settings* settings READ settings WRITE setSettings NOTIFY hostChanged FINAL)
    Q_PROPERTY(kelora::MediaEngine* engine READ engine CONSTANT FINAL)
    Q_PROPERTY(bool started READ started NOTIFY statusChanged FINAL)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged FINAL)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString step READ step NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString stepText READ stepText NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString detail READ detail NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged FINAL)
    Q_PROPERTY(bool showVideo READ showVideo NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString messageBody READ messageBody NOTIFY statusChanged FINAL)
    Q_PROPERTY(bool canOpenExternally READ canOpenExternally NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool backVisible READ backVisible NOTIFY backVisibleChanged FINAL)
    Q_PROPERTY(bool documentFullscreen READ documentFullscreen NOTIFY documentFullscreenChanged FINAL)

public:
    static constexpr int stallTimeoutMs = 5000;
    static constexpr int backVisibleMs = 2500;

    explicit VodPlayerModel(QObject* parent = nullptr)
        : VodPlayerModel(MediaEngine::Options{}, nullptr, parent) {}
    // `store`: where positions are kept (else the store of `settings`).
    VodPlayerModel(MediaEngine::Options options, PlaybackStateStore* store, QObject* parent = nullptr);

    Settings* settings() const { return m_settings; }
    void setSettings(Settings* settings);
    ~VodPlayerModel() override;

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QString url() const { return m_url; }
    void setUrl(const QString& url);
    QString fallbackUrl() const { return m_fallbackUrl; }
    void setFallbackUrl(const QString& url);
    QString playlistId() const { return m_playlistId; }
    void setPlaylistId(const QString& id);
    QString itemType() const { return m_itemType; }
    void setItemType(const QString& type);
    QString itemId() const { return m_itemId; }
    void setItemId(const QString& id);
    QString episodeId() const { return m_episodeId; }
    void setEpisodeId(const QString& id);
    HostBridge* host() const { return m_host; }
    void setHost(HostBridge* host);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString artUrl() const { return m_artUrl; }
    void setArtUrl(const QString& url);
    // For callers without a bridge (tests): the window to hold in full screen.
    void setHostWindow(HostWindow* window) { m_window = window; }

    MediaEngine* engine() const { return m_engine; }
    bool started() const { return m_started; }
    bool failed() const { return m_failed; }
    bool hasStatus() const { return !m_step.isEmpty(); }
    QString step() const { return m_step; }
    QString stepText() const { return stepText(m_step); }
    QString detail() const { return m_detail; }
    QString sourceLabel() const { return sourceLabel(m_url); }
    qint64 startedAt() const { return m_startedAt; }
    QString elapsedText() const;
    bool showVideo() const { return !m_url.isEmpty() && !m_failed; }
    QString messageTitle() const;
    QString messageBody() const;
    bool canOpenExternally() const { return !m_url.isEmpty(); }
    bool backVisible() const { return m_backVisible; }
    bool documentFullscreen() const { return m_documentFullscreen; }
    bool isEpisode() const { return m_itemType == QLatin1String("series"); }

    // "readyState {r}/4 · networkState {n} · buffered {b}s"
    QString diagnostics() const;
    static QString stepText(const QString& step);
    // "direct HLS", "proxied MKV", "direct video", ...
    static QString sourceLabel(const QString& url);

    // A pointer move over the view, or keyboard focus on it: the back button shows for a while.
    Q_INVOKABLE void revealBack();
    Q_INVOKABLE void close();
    Q_INVOKABLE void openExternally();
    // Player keys: Space, arrows, M; Escape and Backspace close. True when handled.
    Q_INVOKABLE bool handleKey(int key);

signals:
    void openChanged();
    void inputsChanged();
    void hostChanged();
    void statusChanged();
    void elapsedChanged();
    void backVisibleChanged();
    void documentFullscreenChanged();
    void closeRequested();
    // The desktop's next or previous (+1, -1) while an episode plays.
    void episodeStepRequested(int delta);
    void openExternallyRequested();
    // After each saved position, so that the screen refreshes its resumable items.
    void positionSaved();

private:
    void inputChanged();
    void run();
    void teardown();
    void setStatus(const QString& step, const QString& detail);
    void setStatus(const QString& step) { setStatus(step, diagnostics()); }
    void recordBaseline(std::optional<double> at = std::nullopt);
    // The item type as the playback store keys it; none for a type it does not keep.
    std::optional<ContentType> itemKind() const { return kinds::contentTypeFromText(m_itemType); }
    bool visibleProgress() const;
    void resume();
    void tryToPlay();
    void markStarted();
    void savePosition();
    void failure();
    void enterFullscreen();
    void leaveFullscreen();

    MediaEngine* m_engine;
    PlaybackStateStore* m_store;
    std::unique_ptr<PlaybackStateStore> m_ownStore;
    QPointer<Settings> m_settings;
    QPointer<HostBridge> m_host;
    HostWindow* m_window = nullptr;
    HostWindow* m_heldWindow = nullptr;
    bool m_documentFullscreen = false;

    bool m_open = false;
    QString m_url;
    QString m_fallbackUrl;
    QString m_playlistId;
    QString m_itemType = u"vod"_s;
    QString m_itemId;
    QString m_episodeId;
    QString m_title;
    QString m_artUrl;
    SessionLink* m_session = nullptr;

    // One start run.
    bool m_running = false;
    bool m_hlsPath = false;
    bool m_started = false;
    bool m_failed = false;
    bool m_resumed = false;
    bool m_dataLoadedSeen = false;
    bool m_metadataSeen = false;
    bool m_canPlaySeen = false;
    std::optional<double> m_baseline;
    QString m_step;
    QString m_detail;
    qint64 m_startedAt = 0;
    QTimer m_stallTimer;
    QTimer m_elapsedTimer;
    QTimer m_backTimer;
    QTimer m_retryTimer;
    int m_networkRetries = 0;
    bool m_backVisible = false;
    QList<QMetaObject::Connection> m_runConnections;
};

} // namespace kelora
