/*
 * Turns pause, step and go-live requests into engine seeks and works out how far the playhead lies
 * behind live. At live the edge is simply the playhead. Once behind, it is an anchor position plus
 * the time since on m_clock, so leaveLive must set the anchor before the edge is read. A
 * half-second tick keeps a held playhead inside the window and reloads the source when the cache
 * file grows too large. State changes end in notify, which signals only what a viewer would see
 * change.
 */
#include "time_shift.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
constexpr int tickMs = 500;
// A seek takes a moment to show in the position; until then the target stands for it.
constexpr qint64 seekSettleMs = 1500;
// Paused past the window by more than this, the playhead moves on to the window's oldest moment.
constexpr double windowSlackSeconds = 2;
// The reader may run a little ahead of the window, so that a pause at its end loses nothing.
constexpr double readAheadSlackSeconds = 60;
constexpr qint64 minMetadataBytes = 8 << 20;
} // namespace

TimeShift::TimeShift(MediaEngine* engine, QObject* parent) : QObject(parent), m_engine(engine) {
    m_clock.start();
    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, &TimeShift::update);
    connect(engine, &MediaEngine::loadStarted, this, &TimeShift::reset);
    connect(engine, &MediaEngine::pausedChanged, this, [this] {
        // Paused at live: from here on live runs ahead of the held picture.
        if (m_enabled && m_atLive && m_engine->isPaused() && m_engine->hasStarted())
            leaveLive();
        notify();
    });
}

TimeShiftBuffer TimeShift::bufferFor(int minutes, const QString& dir) {
    // At 1.5 MiB a minute, 5 minutes would give 7.5 MiB and is raised to 8 MiB, 30 minutes gives
    // 45 MiB, and 43 minutes or more is held at 64 MiB.
    const qint64 metadata =
        std::clamp(qint64(minutes) * metadataBytesPerMinute, minMetadataBytes, maxMetadataBytes);
    return {dir, minutes * 60.0 + readAheadSlackSeconds, metadata};
}

QString TimeShift::badgeFor(double behindSeconds) {
    // Infinity and NaN can't be cast to an integer, so they count as 0 and show as live. 272.9
    // becomes 272 and reads 4:32 behind; 3725 reads 1:02:05.
    const qint64 s = std::isfinite(behindSeconds) ? qint64(std::floor(behindSeconds)) : 0;
    if (s < 1)
        return u"LIVE"_s;
    const qint64 h = s / 3600, m = s / 60 % 60, sec = s % 60;
    const QString tail = u"%1"_s.arg(sec, 2, 10, QLatin1Char('0'));
    if (h > 0)
        return u"\u2212%1:%2:%3"_s.arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(tail);
    return u"\u2212%1:%2"_s.arg(m).arg(tail);
}

void TimeShift::setEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    reset();
    if (on)
        m_tick.start();
    else
        m_tick.stop();
}

bool TimeShift::paused() const {
    return m_engine && m_engine->isPaused();
}

double TimeShift::liveEdge() const {
    if (!m_engine)
        return 0;
    if (m_atLive)
        return m_engine->position();
    // Left at position 100 with 30 seconds gone on the clock, live is now at 130, whether or not
    // the picture moved.
    return m_anchorPosition + double(m_clock.elapsed() - m_anchorMs) / 1000.0;
}

double TimeShift::behindSeconds() const {
    if (!behind())
        return 0;
    // Just after a seek the engine may still report the old position, which would make the badge
    // jump back for a moment.
    const bool settling = m_lastSeekMs >= 0 && m_clock.elapsed() - m_lastSeekMs < seekSettleMs;
    const double position = settling ? m_lastTarget : m_engine->position();
    return std::max(0.0, liveEdge() - position);
}

void TimeShift::reset() {
    m_atLive = true;
    // -1 means no seek is settling; otherwise the old source's target could stand in for the new
    // source's position.
    m_lastSeekMs = -1;
    notify();
}

void TimeShift::setAnchor(double position) {
    m_anchorPosition = position;
    m_anchorMs = m_clock.elapsed();
}

void TimeShift::leaveLive() {
    m_atLive = false;
    setAnchor(m_engine->position());
}

void TimeShift::seekTo(double position) {
    m_lastTarget = position;
    m_lastSeekMs = m_clock.elapsed();
    m_engine->seek(position);
}

void TimeShift::togglePause() {
    if (m_engine)
        m_engine->togglePause();
}

void TimeShift::seekBy(double seconds) {
    if (!m_enabled || !m_engine || !m_engine->hasStarted())
        return;
    const bool settling = m_lastSeekMs >= 0 && m_clock.elapsed() - m_lastSeekMs < seekSettleMs;
    // Quick presses add up: two steps back from 100 aim at 90 and then 80, even while the engine
    // still reports 100.
    const double from = settling ? m_lastTarget : m_engine->position();
    if (m_atLive)
        leaveLive();
    // Read after leaveLive, so that the edge comes from the fresh anchor.
    const double edge = liveEdge();
    const double target = from + seconds;
    if (target >= edge - liveSlackSeconds) {
        goLive();
        return;
    }
    // The lower bound is the later of the oldest data kept and the window's start, so a long step
    // back stops there instead of failing.
    seekTo(std::max(target, std::max(m_engine->seekableStart(), edge - m_windowSeconds)));
    notify();
}

void TimeShift::goLive() {
    if (!m_enabled || !m_engine || !m_engine->hasStarted())
        return;
    if (!m_atLive) {
        double target = liveEdge();
        // After a stall the newest data may lie short of the clock's edge.
        if (m_engine->seekableEnd() > 0)
            target = std::min(target, m_engine->seekableEnd() - 1);
        seekTo(target);
        m_atLive = true;
        setAnchor(target);
    }
    if (m_engine->isPaused())
        m_engine->play();
    notify();
}

bool TimeShift::handleKey(int key) {
    if (!m_engine)
        return false;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_K:
    case Qt::Key_MediaTogglePlayPause:
        togglePause();
        return true;
    case Qt::Key_MediaPlay:
        m_engine->play();
        return true;
    case Qt::Key_MediaPause:
        m_engine->pause();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_End:
        // Without a buffer these keys are left to the caller, while the pause keys above work on
        // any source.
        if (!m_enabled)
            return false;
        if (key == Qt::Key_End)
            goLive();
        else
            seekBy(key == Qt::Key_Left ? -stepSeconds : stepSeconds);
        return true;
    default:
        return false;
    }
}

void TimeShift::update() {
    if (!m_enabled || !m_engine || !m_engine->hasStarted()) {
        notify();
        return;
    }
    const bool settling = m_lastSeekMs >= 0 && m_clock.elapsed() - m_lastSeekMs < seekSettleMs;
    const double position = m_engine->position();
    if (m_atLive) {
        if (!m_engine->isPaused() && !settling)
            setAnchor(position);
    } else if (!settling) {
        const double edge = liveEdge();
        // With a window of 1800 and the edge at 4000, a playhead below 2198 moves to 2201. Landing
        // one second inside the window keeps the next tick from seeking again at once.
        if (position < edge - m_windowSeconds - windowSlackSeconds)
            seekTo(std::max(m_engine->seekableStart(), edge - m_windowSeconds + 1));
    }
    const qint64 file = m_engine->cacheFileBytes();
    const bool full = file >= m_sizeBytes;
    const bool nearlyFull = file >= qint64(double(m_sizeBytes) * earlyRestartShare);
    // A size of 0 or less turns this check off. From 90 percent on, only a viewer playing at live
    // is restarted; one who is paused or behind keeps the place until the file is full.
    if (m_sizeBytes > 0 && (full || (nearlyFull && m_atLive && !m_engine->isPaused()))) {
        m_engine->reload(false);
        emit restarted();
        return;
    }
    notify();
}

void TimeShift::notify() {
    const QString badge = badgeText();
    const bool isBehind = behind();
    const bool isPaused = paused();
    // The tick calls this twice a second, so comparing with the last values sent keeps bindings
    // quiet. behindSeconds shares the signal and is therefore announced only when the badge or a
    // flag changes.
    if (badge == m_shownBadge && isBehind == m_shownBehind && isPaused == m_shownPaused)
        return;
    m_shownBadge = badge;
    m_shownBehind = isBehind;
    m_shownPaused = isPaused;
    emit changed();
}

} // namespace kelora
