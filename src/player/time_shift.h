#pragma once

#include "media_engine.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace kelora {

// Pause, rewind and go live on a live source, inside the buffer that the engine keeps on disk
// (TimeShiftBuffer). Positions are the engine's; the live edge is where playback would be had the
// viewer never paused or sought: while the viewer is at live it is the playhead itself, and once
// behind it moves on with the wall clock from where the viewer left it (the stream's own clock).
// The reachable span is the window (the minutes setting) behind that edge, and never before the
// oldest data kept. When the buffer's file reaches its size the buffer starts again at live: mpv
// never reuses the space of a cache file, so a fresh source is the only way to give it back.
class TimeShift : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed FINAL)
    Q_PROPERTY(bool behind READ behind NOTIFY changed FINAL)
    Q_PROPERTY(double behindSeconds READ behindSeconds NOTIFY changed FINAL)
    // "LIVE", or how far behind live as "−4:32" (with a real minus sign).
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed FINAL)
    Q_PROPERTY(bool paused READ paused NOTIFY changed FINAL)

public:
    static constexpr double stepSeconds = 10;
    // Closer than this to the live edge counts as live.
    static constexpr double liveSlackSeconds = 1.5;
    // Below the size, the buffer starts again early when the viewer is at live anyway: no one
    // loses a pause point then.
    static constexpr double earlyRestartShare = 0.9;

    explicit TimeShift(MediaEngine* engine, QObject* parent = nullptr);

    // The engine options for a window of `minutes` kept in `dir`. mpv's bookkeeping of the packets
    // stays in memory, a little over a MiB a minute for a 25-fps channel with one sound track; its
    // allowance has room above that and a cap, so that the buffer stays on disk.
    static TimeShiftBuffer bufferFor(int minutes, const QString& dir);
    static constexpr qint64 metadataBytesPerMinute = 3 << 19; // 1.5 MiB
    static constexpr qint64 maxMetadataBytes = 64 << 20;
    // The badge's text for a distance behind live.
    static QString badgeFor(double behindSeconds);

    // Whether the engine's current source has a time-shift buffer (set before each load).
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }
    void setWindowSeconds(double seconds) { m_windowSeconds = seconds; }
    double windowSeconds() const { return m_windowSeconds; }
    void setSizeBytes(qint64 bytes) { m_sizeBytes = bytes; }
    qint64 sizeBytes() const { return m_sizeBytes; }

    bool behind() const { return m_enabled && !m_atLive; }
    double behindSeconds() const;
    QString badgeText() const { return badgeFor(behindSeconds()); }
    bool paused() const;
    // Where live is now, in the engine's positions.
    double liveEdge() const;

    Q_INVOKABLE void togglePause();
    // Back (negative) or forward within the window; forward onto the edge is going live.
    Q_INVOKABLE void seekBy(double seconds);
    Q_INVOKABLE void goLive();
    // The full-screen player's keys: Space, K and the media play/pause keys pause and go on, Left
    // and Right step back and forward, End goes live. True when the key was taken.
    Q_INVOKABLE bool handleKey(int key);

signals:
    void changed();
    // The buffer's file reached its size: the source opened again at live.
    void restarted();

private:
    void reset();
    void update();
    void leaveLive();
    void setAnchor(double position);
    void seekTo(double position);
    void notify();

    QPointer<MediaEngine> m_engine;
    bool m_enabled = false;
    double m_windowSeconds = 30 * 60;
    qint64 m_sizeBytes = qint64(1) << 30;
    bool m_atLive = true;
    // The live edge at m_anchorMs (ms of m_clock): while behind, live is there plus the time since.
    double m_anchorPosition = 0;
    qint64 m_anchorMs = 0;
    qint64 m_lastSeekMs = -1;
    double m_lastTarget = 0;
    QElapsedTimer m_clock;
    QTimer m_tick;
    QString m_shownBadge;
    bool m_shownBehind = false;
    bool m_shownPaused = false;
};

} // namespace kelora
