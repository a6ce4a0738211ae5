#pragma once

#include "hls_variants.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVariantList>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_node;

namespace kelora {

// How the players' web notions are given on libmpv:
//
// - "HLS playback library": mpv with a surface's settings applied to each file it opens
//   (PlaybackProfile): forward buffer -> demuxer-readahead-secs, maximum forward buffer -> cache-secs
//   (cache on), first (lowest) level -> hls-bitrate=min, cap to the player's size -> once playback
//   runs, the largest variant of the master playlist that fits the view. Decoding in the
//   background is mpv's own threads; first-fragment prefetch, low latency and the quality-switch
//   delays have no mpv counterpart (mpv does not switch variants by itself).
// - "native": mpv with its defaults for the file.
// - "restart loading": open the source again; "recover from a media error": open it again at the
//   position reached.
// - The media element's events and read-outs come from mpv events and properties in
//   handleEvent(), the one place they are mapped: start-file -> load start; file-loaded ->
//   metadata (ready state 1); the first playback-restart -> data loaded, can play (ready state
//   2..4); paused-for-cache or seeking -> waiting; demuxer cache growth -> progress; cache underrun
//   -> stalled; time-pos -> time update (at most every 250 ms); end-file EOF -> ended.
// - Error kinds come from end-file: loading failed on a network URL -> network; unknown format,
//   nothing to play or unsupported -> media (a decode failure); anything else -> other. The
//   details are the last network or demuxer log line (for example "http: HTTP error 404 File not
//   found"), else mpv's error text.
// - Ready state: 0 before file-loaded, 1 with metadata, 2 while waiting for data after the first
//   frame, 4 while playing. Network state: 0 no source, 1 idle (the cache is not reading), 2
//   loading, 3 failed. Buffered end: the demuxer cache's end time.
// A time-shift buffer: every packet read is kept in a file under `dir` (mpv unlinks it as soon as
// it is made, so it goes away with the source, even after a crash), and reading goes on while
// paused up to `seconds` ahead. mpv keeps only each packet's bookkeeping in memory, capped by
// `metadataBytes` behind and ahead of the playhead.
struct TimeShiftBuffer {
    QString dir; // empty: no time-shift buffer
    double seconds = 0;
    qint64 metadataBytes = 0;
};

struct PlaybackProfile {
    bool tuned = false; // false: mpv's defaults ("native")
    double forwardBufferSeconds = 0;
    double maxBufferSeconds = 0;
    bool startLowest = false;
    bool capToView = false;
    TimeShiftBuffer timeShift;

    static PlaybackProfile native() { return {}; }
    static PlaybackProfile liveStrip() { return {true, 4, 10, true, true, {}}; }
    static PlaybackProfile liveOverlay() { return {true, 8, 20, true, true, {}}; }
    static PlaybackProfile vod() { return {true, 0, 0, false, false, {}}; }
};

// One mpv instance: a player's media element. Lives on the UI thread; mpv's wakeup callback
// queues one drain of its event queue there.
class MediaEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged FINAL)
    Q_PROPERTY(double position READ position NOTIFY timeUpdate FINAL)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged FINAL)
    Q_PROPERTY(bool hasDuration READ hasDuration NOTIFY durationChanged FINAL)
    Q_PROPERTY(bool paused READ isPaused NOTIFY pausedChanged FINAL)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QSize videoSize READ videoSize NOTIFY resized FINAL)
    Q_PROPERTY(QString videoCodec READ videoCodec NOTIFY streamInfoChanged FINAL)
    Q_PROPERTY(QString audioCodec READ audioCodec NOTIFY streamInfoChanged FINAL)
    Q_PROPERTY(int bitrateKbps READ bitrateKbps NOTIFY streamInfoChanged FINAL)
    Q_PROPERTY(QVariantList audioTracks READ audioTracks NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracks NOTIFY tracksChanged FINAL)
    Q_PROPERTY(int audioTrack READ audioTrack WRITE setAudioTrack NOTIFY tracksChanged FINAL)
    Q_PROPERTY(int subtitleTrack READ subtitleTrack WRITE setSubtitleTrack NOTIFY tracksChanged FINAL)

public:
    enum class State { Idle, Loading, Buffering, Playing, Paused, Ended, Failed };
    Q_ENUM(State)
    enum class ErrorKind { Network, Media, Other };
    Q_ENUM(ErrorKind)

    struct Options {
        bool videoOutput = true; // false: no video output (tests, kelora-cli)
        bool audioOutput = true;
        int networkTimeoutSeconds = 10; // mpv's default of 60 s hides a server that never answers
    };

    explicit MediaEngine(QObject* parent = nullptr) : MediaEngine(Options{}, parent) {}
    explicit MediaEngine(Options options, QObject* parent = nullptr);
    ~MediaEngine() override;

    // Whether engines made from now on may decode on the graphics card (the user's setting; on
    // by default). Engines already playing keep what they started with.
    static void setHardwareDecoding(bool allowed);

    // The settings applied to the next load.
    void setProfile(const PlaybackProfile& profile) { m_profile = profile; }
    const PlaybackProfile& profile() const { return m_profile; }

    // Opens a source (replacing the current one). URLs of the demo provider go to its address. A
    // header suffix ("url|User-Agent=..&Referer=..") is taken off and its headers sent.
    void load(const QString& url, double startSeconds = 0);
    // Opens the current source again, at the position reached when `keepPosition`.
    void reload(bool keepPosition);
    void stop();
    QString url() const { return m_url; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void seekBy(double seconds);
    void setVolume(double volume);
    void setMuted(bool muted);
    void setAudioTrack(int id);
    void setSubtitleTrack(int id); // 0: off

    // The size the video is shown at, for the variant cap.
    void setViewSize(QSize size);

    State state() const { return m_state; }
    double position() const { return m_position; }
    double duration() const { return hasDuration() ? m_duration : 0; }
    bool hasDuration() const { return std::isfinite(m_duration) && m_duration > 0; }
    bool isPaused() const { return m_paused; }
    double volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }
    QSize videoSize() const { return m_videoSize; }
    QString videoCodec() const { return m_videoCodec; }
    QString audioCodec() const { return m_audioCodec; }
    int bitrateKbps() const;
    QVariantList audioTracks() const { return m_audioTracks; }
    QVariantList subtitleTracks() const { return m_subtitleTracks; }
    int audioTrack() const { return m_audioTrack; }
    int subtitleTrack() const { return m_subtitleTrack; }

    int readyState() const { return m_readyState; }
    int networkState() const;
    double bufferedSeconds() const { return m_bufferedEnd; }
    // The demuxer cache's seekable span (0, 0 while there is none), the bytes of its disk file
    // (0 without one) and of the packets' bookkeeping in memory; bufferChanged() tells.
    double seekableStart() const { return m_seekableStart; }
    double seekableEnd() const { return m_seekableEnd; }
    qint64 cacheFileBytes() const { return m_cacheFileBytes; }
    qint64 cacheMemoryBytes() const { return m_cacheMemoryBytes; }
    bool hasStarted() const { return m_started; }

    // The master playlist's variants (empty for other sources) and the one playing (-1: unknown).
    const QList<HlsVariant>& variants() const { return m_variants; }
    int currentVariant() const { return m_variant; }

    // For the video item: the mpv instance (kept alive by the holder) and whether its render
    // context exists. With video output, loads wait for it, since mpv cannot open its video
    // output without one.
    std::shared_ptr<mpv_handle> handle() const { return m_mpv; }
    void setRenderReady(bool ready);
    // Called by the video item when it has drawn a frame of the current source.
    void reportFrameRendered();

signals:
    void stateChanged();
    void loadStarted();
    void metadataLoaded();
    void durationChanged();
    void dataLoaded();
    void canPlay();
    void playing();
    void firstFrame();
    void waiting();
    void progress();
    void stalled();
    void timeUpdate();
    void pausedChanged();
    void paused();
    void ended();
    void failed(kelora::MediaEngine::ErrorKind kind, const QString& details);
    void resized();
    void streamInfoChanged();
    void tracksChanged();
    void volumeChanged();
    void variantsChanged();
    void variantSwitched(int index);
    void bufferChanged();

private:
    static void wakeupCallback(void* ctx);
    static QCoro::Task<void> fetchVariants(QPointer<MediaEngine> self, QString url, quint64 generation);
    void drain();
    void handleEvent(const mpv_event& event);
    void handleProperty(int id, const mpv_node* node, const void* data, int format);
    void onTrackList(const mpv_node& list);
    void onCacheState(const mpv_node& map);
    void onEndFile(int reason, int error);
    void reportFailure(int error);
    void startLoad();
    void resetForLoad();
    void setState(State s);
    void mapVariants();
    void applyVariantCap();
    void command(std::initializer_list<const char*> args);

    std::shared_ptr<mpv_handle> m_mpv;
    std::atomic<bool> m_wakePending{false};
    Options m_options;
    PlaybackProfile m_profile;

    QString m_url;
    double m_startSeconds = 0;
    bool m_renderReady = false;
    bool m_loadPending = false;
    qint64 m_entryId = -1;
    qint64 m_lastEntryId = -1; // the last entry a remote playlist listed
    quint64 m_generation = 0;
    QElapsedTimer m_loadClock;
    QString m_lastLog;
    std::optional<int> m_pendingError;

    State m_state = State::Idle;
    int m_readyState = 0;
    bool m_cacheIdle = false;
    bool m_underrun = false;
    bool m_started = false;
    bool m_frameShown = false;
    bool m_paused = false;
    bool m_pausedForCache = false;
    bool m_seeking = false;
    double m_position = 0;
    double m_duration = NAN;
    double m_bufferedEnd = 0;
    double m_seekableStart = 0;
    double m_seekableEnd = 0;
    qint64 m_cacheFileBytes = 0;
    qint64 m_cacheMemoryBytes = 0;
    qint64 m_lastTimeUpdateMs = -1;
    qint64 m_lastProgressMs = -1;
    double m_volume = 100;
    bool m_muted = false;
    QSize m_videoSize;
    QSize m_viewSize;
    QString m_videoCodec;
    QString m_audioCodec;
    double m_videoBitrate = 0;
    double m_audioBitrate = 0;
    QVariantList m_audioTracks;
    QVariantList m_subtitleTracks;
    int m_audioTrack = 0;
    int m_subtitleTrack = 0;

    struct Track {
        int id;
        int width;
        int height;
        bool selected;
    };
    QList<Track> m_videoTrackList;
    QList<Track> m_audioTrackList;
    QList<HlsVariant> m_variants;
    bool m_variantsMapped = false;
    int m_variant = -1;
};

} // namespace kelora
