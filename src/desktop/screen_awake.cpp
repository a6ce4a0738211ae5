/*
 * Keeps at most one screen inhibitor held while the session's engine plays a picture. Changes of
 * engine or playback lead to update(), which compares wanted() with holder() and acquires or
 * releases to make them agree. Acquiring is asynchronous: the session bus is asked first, the
 * login manager when that bus is not connected or answers with an error. m_pending covers the
 * wait, and a successful reply runs update() again, since playback may have changed in between.
 */
#include "screen_awake.h"

#include "platform/app_paths.h"
#include "platform/diagnostics.h"
#include "player/media_engine.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Also passed as the interface name, which for this service is the same string.
const QString screenSaverService = u"org.freedesktop.ScreenSaver"_s;
const QString screenSaverPath = u"/org/freedesktop/ScreenSaver"_s;
const QString loginService = u"org.freedesktop.login1"_s;
const QString loginPath = u"/org/freedesktop/login1"_s;
const QString loginInterface = u"org.freedesktop.login1.Manager"_s;
// Upper bound on how long a blocking release can hold up the exit when the service does not
// answer.
constexpr int releaseTimeoutMs = 1000;
} // namespace

ScreenAwake::ScreenAwake(MediaSession* session, QDBusConnection sessionBus, QDBusConnection systemBus,
                         QObject* parent)
    : QObject(parent), m_session(session), m_sessionBus(std::move(sessionBus)),
      m_systemBus(std::move(systemBus)) {
    if (m_session)
        connect(m_session, &MediaSession::changed, this, &ScreenAwake::attach);
    // At exit the players go before this object: give the inhibitor back while the bus still
    // carries it, rather than as a call that leaves with the process.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            // Set before releasing, so that wanted() is false from here on: later engine signals
            // cannot acquire again, and an inhibitor granted by a late reply is given back by
            // update().
            m_quitting = true;
            releaseHeld(true);
        });
    attach();
}

ScreenAwake::~ScreenAwake() {
    // After aboutToQuit has released, this finds nothing held and does nothing.
    releaseHeld(true);
}

ScreenAwake::Holder ScreenAwake::holder() const {
    // Tests whether there is a cookie, not its value, so a cookie of 0 counts as held.
    if (m_cookie)
        return Holder::ScreenSaver;
    return m_loginFd.isValid() ? Holder::Login : Holder::None;
}

void ScreenAwake::attach() {
    m_watch.follow(m_session ? m_session->engine() : nullptr,
                   {&MediaEngine::stateChanged, &MediaEngine::pausedChanged, &MediaEngine::streamInfoChanged,
                    &MediaEngine::resized},
                   this, &ScreenAwake::update);
    // The engine followed now may be playing already and would then send no signal for it.
    update();
}

bool ScreenAwake::wanted() const {
    if (m_quitting || !m_watch.get() || m_watch.get()->isPaused() ||
        m_watch.get()->state() != MediaEngine::State::Playing)
        return false;
    // Sound alone lets the screen rest.
    return !m_watch.get()->videoCodec().isEmpty() || !m_watch.get()->videoSize().isEmpty();
}

void ScreenAwake::update() {
    // holder() still says None during the wait, so a second change would send a second request,
    // and its cookie would overwrite the first, which could then never be returned.
    if (m_pending)
        return; // the answer in flight settles it
    const bool held = holder() != Holder::None;
    if (wanted() && !held)
        acquire();
    else if (!wanted() && held)
        releaseHeld(false);
}

void ScreenAwake::acquire() {
    if (!m_sessionBus.isConnected()) {
        acquireFromLogin();
        return;
    }
    m_pending = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService, u"Inhibit"_s);
    call << QString::fromLatin1(app::productName) << QString::fromLatin1(reason);
    // The watcher is a child of this object, so a reply that comes after destruction runs no
    // handler.
    auto* watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_pending = false;
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            acquireFromLogin();
            return;
        }
        m_cookie = reply.value();
        emit holderChanged();
        update(); // paused or stopped meanwhile: give it back
    });
}

void ScreenAwake::acquireFromLogin() {
    if (!m_systemBus.isConnected())
        return;
    m_pending = true;
    QDBusMessage call = QDBusMessage::createMethodCall(loginService, loginPath, loginInterface, u"Inhibit"_s);
    // What to inhibit, who asks, why, and the mode: "block" holds the idle action off for as long
    // as the lock exists.
    call << u"idle"_s << QString::fromLatin1(app::productName) << QString::fromLatin1(reason) << u"block"_s;
    auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_pending = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError()) {
            diag::warn(u"desktop"_s,
                       u"The screen may blank during playback: no inhibitor answered (%1)"_s.arg(
                           reply.error().message()));
            return; // tried again at the next change of playback
        }
        m_loginFd = reply.value();
        emit holderChanged();
        update();
    });
}

void ScreenAwake::releaseHeld(bool wait) {
    if (m_cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath,
                                                           screenSaverService, u"UnInhibit"_s);
        call << *m_cookie;
        // Cleared once copied into the message, so that holder() is already up to date when
        // holderChanged goes out.
        m_cookie.reset();
        if (wait)
            m_sessionBus.call(call, QDBus::Block, releaseTimeoutMs);
        else
            m_sessionBus.asyncCall(call);
        emit holderChanged();
    }
    if (m_loginFd.isValid()) {
        m_loginFd = QDBusUnixFileDescriptor(); // closing our copy of the descriptor ends the lock
        emit holderChanged();
    }
}

} // namespace kelora
