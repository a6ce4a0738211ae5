#pragma once

#include "engine_watch.h"

#include "media_session.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace kelora {

class MediaEngine;

// The desktop's media-player interface (MPRIS 2) on the session bus, as
// "org.mpris.MediaPlayer2.kelora", over the process's media session: what plays, its state,
// position and volume, and the desktop's controls and media keys.
class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.mpris.MediaPlayer2.kelora";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";

    // `artFile`: turns a picture address into a local file URL the desktop may read (empty: none).
    MprisService(MediaSession* session, QDBusConnection bus,
                 std::function<QString(const QString&)> artFile = {}, QObject* parent = nullptr);
    ~MprisService() override;

    // Whether the name and the object were registered.
    bool isRegistered() const { return m_registered; }

    // The interface's read-outs (also what the adaptors answer).
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double volume() const;
    void setVolume(double volume);
    bool canGoNext() const;
    bool canGoPrevious() const { return canGoNext(); }
    bool canPlay() const;
    bool canPause() const { return canPlay(); }
    bool canSeek() const;

    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offsetMicroseconds);
    void setPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds);
    void raise();

    // The track id of what plays now ("/org/mpris/MediaPlayer2/TrackList/NoTrack" when nothing does).
    QDBusObjectPath trackId() const;

private:
    void attach();
    void notifyChanged();
    void emitPropertiesChanged(const QString& interface, const QVariantMap& changed);
    QVariantMap playerProperties() const;

    QPointer<MediaSession> m_session;
    QDBusConnection m_bus;
    std::function<QString(const QString&)> m_artFile;
    EngineWatch m_watch;
    QVariantMap m_sent; // the player properties last announced
    bool m_registered = false;
};

// Finds a picture in the QML engine's disk cache (below `cacheDir`) and copies it to a plain file
// there, for the desktop to show; empty when the picture is not cached or its address is refused.
QString cachedArtFile(const QString& cacheDir, const QString& url);

namespace mpris {

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit RootAdaptor(MprisService* service);
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public slots:
    void Raise();
    void Quit() {}

private:
    MprisService* m_service;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit PlayerAdaptor(MprisService* service);
    QString playbackStatus() const { return m_service->playbackStatus(); }
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return m_service->metadata(); }
    double volume() const { return m_service->volume(); }
    void setVolume(double v) { m_service->setVolume(v); }
    qlonglong position() const { return m_service->position(); }
    bool canGoNext() const { return m_service->canGoNext(); }
    bool canGoPrevious() const { return m_service->canGoPrevious(); }
    bool canPlay() const { return m_service->canPlay(); }
    bool canPause() const { return m_service->canPause(); }
    bool canSeek() const { return m_service->canSeek(); }
    bool canControl() const { return true; }
public slots:
    void Next() { m_service->next(); }
    void Previous() { m_service->previous(); }
    void Pause() { m_service->pause(); }
    void PlayPause() { m_service->playPause(); }
    void Stop() { m_service->stop(); }
    void Play() { m_service->play(); }
    void Seek(qlonglong offset) { m_service->seek(offset); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
        m_service->setPosition(trackId, position);
    }
    void OpenUri(const QString&) {}
signals:
    void Seeked(qlonglong position);

private:
    MprisService* m_service;
};

} // namespace mpris

} // namespace kelora
