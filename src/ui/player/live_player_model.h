#pragma once

#include "desktop/session_link.h"
#include "platform/settings.h"
#include "player/media_engine.h"
#include "player/stream_stats.h"
#include "player/time_shift.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The live player: plays one channel of one provider in the preview strip or, `fullscreen`, in
// the broadcast overlay. Chooses between the tuned HLS path and mpv's defaults
// (Settings::playbackEngine), counts and recovers errors, and reports the stream facts.
class LivePlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap provider READ provider WRITE setProvider NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString channelName READ channelName WRITE setChannelName NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString channelUrl READ channelUrl WRITE setChannelUrl NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString channelIcon READ channelIcon WRITE setChannelIcon NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool fullscreen READ fullscreen WRITE setFullscreen NOTIFY inputsChanged FINAL)
    // What the channel shows now, for the desktop's media controls.
    Q_PROPERTY(QString programmeTitle READ programmeTitle WRITE setProgrammeTitle NOTIFY inputsChanged FINAL)
    Q_PROPERTY(kelora::MediaEngine* engine READ engine CONSTANT FINAL)
    // Pause, rewind and go live: on in the full-screen form only.
    Q_PROPERTY(kelora::TimeShift* timeShift READ timeShift CONSTANT FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString engineInUse READ engineInUse NOTIFY statusChanged FINAL)
    // Where the engine preference is read; QML passes the Settings singleton.
    Q_PROPERTY(kelora::Settings* settings READ settings WRITE setSettings NOTIFY inputsChanged FINAL)

public:
    explicit LivePlayerModel(QObject* parent = nullptr)
        : LivePlayerModel(MediaEngine::Options{}, nullptr, parent) {}
    LivePlayerModel(MediaEngine::Options options, Settings* settings, QObject* parent = nullptr);

    Settings* settings() const { return m_settings; }
    void setSettings(Settings* settings);

    QVariantMap provider() const { return m_provider; }
    void setProvider(const QVariantMap& provider);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString& id);
    QString channelName() const { return m_channelName; }
    void setChannelName(const QString& name);
    QString channelUrl() const { return m_channelUrl; }
    void setChannelUrl(const QString& url);
    QString channelIcon() const { return m_channelIcon; }
    void setChannelIcon(const QString& icon);
    bool fullscreen() const { return m_fullscreen; }
    void setFullscreen(bool on);
    QString programmeTitle() const { return m_programmeTitle; }
    void setProgrammeTitle(const QString& title);

    MediaEngine* engine() const { return m_engine; }
    TimeShift* timeShift() const { return m_timeShift; }
    // Where the time-shift buffer goes (the cache folder's unless set).
    void setTimeShiftDir(const QString& dir) { m_timeShiftDir = dir; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QString loadingText() const;
    QString engineInUse() const { return m_engineInUse; }

    // "auto", "native" or "streamkit"; anything else (or no settings) is "auto".
    static QString storedPreference(Settings* settings);
    // Delay before reloading after the n-th fatal network error in a row.
    void setRetryDelayMs(int ms) { m_retryDelayMs = ms; }

signals:
    void inputsChanged();
    void statusChanged();
    // A stats report: only when it carries at least one field.
    void streamStatsChange(const QVariantMap& stats);

private:
    void scheduleStart();
    static QCoro::Task<void> start(QPointer<LivePlayerModel> self);
    void setStatus(bool loading, const QString& error);
    void reportResolution();
    void reportStats();
    void onFailed(MediaEngine::ErrorKind kind, const QString& details);
    void restartLoading();

    MediaEngine* m_engine;
    TimeShift* m_timeShift;
    QString m_timeShiftDir;
    QPointer<Settings> m_settings;
    QVariantMap m_provider;
    QString m_channelId;
    QString m_channelName;
    QString m_channelUrl;
    QString m_channelIcon;
    bool m_fullscreen = false;
    QString m_programmeTitle;
    SessionLink* m_session;

    QString m_engineInUse;
    bool m_loading = false;
    QString m_error;
    bool m_nativePath = false;
    bool m_nativeErrorShown = false;
    int m_networkErrors = 0;
    int m_decodeErrors = 0;
    int m_retryDelayMs = 1000;
    quint64 m_run = 0;
    QTimer m_startTimer;
    QTimer m_retryTimer;
};

} // namespace kelora
