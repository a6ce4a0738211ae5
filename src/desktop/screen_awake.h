#pragma once

#include "engine_watch.h"

#include "media_session.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>
#include <optional>

namespace kelora {

// Keeps the screen from blanking while a video plays (not while paused, stopped or playing
// sound only): the desktop's screen-saver inhibitor on the session bus, else the login
// manager's idle inhibitor on the system bus. Released as soon as playback no longer shows a
// picture, and when this object goes (at exit).
class ScreenAwake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* reason = "Playing video";

    ScreenAwake(MediaSession* session, QDBusConnection sessionBus, QDBusConnection systemBus,
                QObject* parent = nullptr);
    ~ScreenAwake() override;

    // Whether an inhibitor is held now, and through which service.
    enum class Holder { None, ScreenSaver, Login };
    Holder holder() const;
    // Whether what plays now wants the screen awake.
    bool wanted() const;

signals:
    void holderChanged();

private:
    void attach();
    void update();
    void acquire();
    void acquireFromLogin();
    void releaseHeld(bool wait);

    QPointer<MediaSession> m_session;
    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    EngineWatch m_watch;
    bool m_pending = false;
    bool m_quitting = false;
    std::optional<uint> m_cookie;
    QDBusUnixFileDescriptor m_loginFd;
};

} // namespace kelora
