/*
 * Drives one libmpv instance and turns its events and properties into the states and signals of a
 * web-style media element. Sources go in through load(), which clears the old source's state and
 * calls startLoad(), or waits until the render context is ready. Results come back on mpv's
 * threads as a wakeup, which queues drain() on the engine's thread; from there handleEvent() and
 * handleProperty() update the members and emit. The playlist entry id and a generation counter
 * keep late answers about an earlier source from touching the current one. For HLS, the variant
 * list is fetched separately and joined to mpv's video tracks by index.
 */
#include "media_engine.h"

#include "host/demo_host.h"
#include "host/http_client.h"
#include "host/stream_headers.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "stream_address.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QUrl>
#include <clocale>
#include <mpv/client.h>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// These values travel as the reply id of each observed property and are counted up from PropPause,
// so their order must match the `observed` list in the constructor. For example, index 3 there is
// "time-pos" and gives 1 + 3 = 4, which is PropTimePos.
enum Property {
    PropPause = 1,
    PropPausedForCache,
    PropSeeking,
    PropTimePos,
    PropDuration,
    PropWidth,
    PropHeight,
    PropTrackList,
    PropCacheState,
    PropVideoBitrate,
    PropAudioBitrate,
    PropVolume,
    PropMute,
};

// Shared by the throttles of timeUpdate() and progress(), in milliseconds.
constexpr qint64 timeUpdateIntervalMs = 250;

// A render node exists when the machine has a GPU; without one, hardware decoding only costs time.
bool machineHasGpu() {
    // Device nodes are neither plain files nor directories, so without QDir::System the listing
    // would leave them out. A missing directory gives an empty list and so counts as no GPU.
    return !QDir(u"/dev/dri"_s).entryList({u"renderD*"_s}, QDir::System).isEmpty();
}

const mpv_node* mapValue(const mpv_node& map, const char* key) {
    // The node's value is a union; reading `list` from a node of another format would follow a
    // meaningless pointer.
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}
QString mapText(const mpv_node& map, const char* key) {
    const mpv_node* v = mapValue(map, key);
    return v && v->format == MPV_FORMAT_STRING ? QString::fromUtf8(v->u.string) : QString();
}
// Accepts either number format, cutting a double toward zero. A missing key and a real 0 look the
// same to the caller.
qint64 mapInt(const mpv_node& map, const char* key) {
    const mpv_node* v = mapValue(map, key);
    if (!v)
        return 0;
    if (v->format == MPV_FORMAT_INT64)
        return v->u.int64;
    if (v->format == MPV_FORMAT_DOUBLE)
        return qint64(v->u.double_);
    return 0;
}
// The caller picks the fallback, so absence can be told from 0: onCacheState() passes NAN for
// range bounds and then drops those that are not finite.
double mapDouble(const mpv_node& map, const char* key, double fallback) {
    const mpv_node* v = mapValue(map, key);
    if (!v)
        return fallback;
    if (v->format == MPV_FORMAT_DOUBLE)
        return v->u.double_;
    if (v->format == MPV_FORMAT_INT64)
        return double(v->u.int64);
    return fallback;
}
bool mapFlag(const mpv_node& map, const char* key) {
    const mpv_node* v = mapValue(map, key);
    return v && v->format == MPV_FORMAT_FLAG && v->u.flag;
}

bool isNetworkUrl(const QString& url) {
    const QString scheme = QUrl(url).scheme().toLower();
    // A one-letter scheme is taken for a drive letter: "C:/a.mp4" parses with scheme "c" and
    // counts as local, as does a plain path with no scheme.
    return !scheme.isEmpty() && scheme != QLatin1String("file") && scheme.size() > 1;
}

// Title "Commentary", language "en" and codec "aac" give "Commentary · en (aac)"; with neither
// title nor language, id 2 gives "Track 2 (aac)".
QString trackLabel(const mpv_node& t) {
    QStringList parts;
    const QString title = mapText(t, "title");
    const QString lang = mapText(t, "lang");
    if (!title.isEmpty())
        parts << title;
    if (!lang.isEmpty())
        parts << lang;
    if (parts.isEmpty())
        parts << u"Track %1"_s.arg(mapInt(t, "id"));
    const QString codec = mapText(t, "codec");
    return codec.isEmpty() ? parts.join(u" · "_s) : parts.join(u" · "_s) + u" ("_s + codec + QLatin1Char(')');
}
} // namespace

namespace {
// Shared by all engines and read once in each constructor, which is why a change does not reach
// engines that already exist.
std::atomic<bool> hardwareDecodingAllowed{true};
} // namespace

void MediaEngine::setHardwareDecoding(bool allowed) {
    hardwareDecodingAllowed = allowed;
}

MediaEngine::MediaEngine(Options options, QObject* parent) : QObject(parent), m_options(options) {
    std::setlocale(LC_NUMERIC, "C"); // mpv refuses to start with locale-dependent number formatting
    mpv_handle* h = mpv_create();
    // A shared_ptr built from a null pointer with a deleter still calls that deleter, hence the
    // check. Since handle() gives out copies, mpv is shut down when the last holder lets go, which
    // may be after the engine is gone.
    m_mpv = std::shared_ptr<mpv_handle>(h, [](mpv_handle* m) {
        if (m)
            mpv_terminate_destroy(m);
    });
    if (!h) {
        diag::error(u"player"_s, u"mpv could not be created"_s);
        return;
    }
    const bool gpu = machineHasGpu() && hardwareDecodingAllowed;
    // These must be set before mpv_initialize(). An empty value means "leave mpv's default" and is
    // skipped by the loop below, as for "ao" when audio output is wanted.
    const QList<QPair<const char*, QByteArray>> opts = {
        {"config", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"}, // a failed URL would otherwise start yt-dlp
        {"vo", options.videoOutput ? "libmpv" : "null"},
        {"ao", options.audioOutput ? "" : "null"},
        {"hwdec", gpu ? "auto-safe" : "no"},
        {"gpu-hwdec-interop", gpu ? "" : "no"},
        {"network-timeout", QByteArray::number(options.networkTimeoutSeconds)},
        {"user-agent", HttpClient::userAgent},
    };
    for (const auto& [name, value] : opts)
        if (!value.isEmpty())
            mpv_set_option_string(h, name, value.constData());
    // Dropping the handle puts the engine in the same condition as a failed mpv_create(): the
    // controls do nothing, and startLoad() reports the failure when a source is loaded.
    if (mpv_initialize(h) < 0) {
        diag::error(u"player"_s, u"mpv could not be initialised"_s);
        m_mpv.reset();
        return;
    }
    // Warnings and errors arrive as log events; handleEvent() keeps the one that best explains a
    // failure.
    mpv_request_log_messages(h, "warn");
    const QList<QPair<const char*, mpv_format>> observed = {
        {"pause", MPV_FORMAT_FLAG},
        {"paused-for-cache", MPV_FORMAT_FLAG},
        {"seeking", MPV_FORMAT_FLAG},
        {"time-pos", MPV_FORMAT_DOUBLE},
        {"duration", MPV_FORMAT_DOUBLE},
        {"width", MPV_FORMAT_INT64},
        {"height", MPV_FORMAT_INT64},
        {"track-list", MPV_FORMAT_NODE},
        {"demuxer-cache-state", MPV_FORMAT_NODE},
        {"video-bitrate", MPV_FORMAT_DOUBLE},
        {"audio-bitrate", MPV_FORMAT_DOUBLE},
        {"volume", MPV_FORMAT_DOUBLE},
        {"mute", MPV_FORMAT_FLAG},
    };
    // The index is the link between this list and the Property enum; an entry inserted in only one
    // of them shifts the ones after it.
    for (int i = 0; i < observed.size(); ++i)
        mpv_observe_property(h, PropPause + i, observed[i].first, observed[i].second);
    mpv_set_wakeup_callback(h, wakeupCallback, this);
}

MediaEngine::~MediaEngine() {
    if (!m_mpv)
        return;
    // No callback runs once this returns; the video item may still hold the instance briefly.
    mpv_set_wakeup_callback(m_mpv.get(), nullptr, nullptr);
    // If the video item still holds the handle, mpv outlives the engine and would go on playing,
    // so playback is ended explicitly. The asynchronous form does not wait for the player.
    const char* stopCmd[] = {"stop", nullptr};
    mpv_command_async(m_mpv.get(), 0, stopCmd);
}

// Called on one of mpv's threads: queue a single drain on the engine's thread.
void MediaEngine::wakeupCallback(void* ctx) {
    auto* engine = static_cast<MediaEngine*>(ctx);
    // exchange() returns the earlier value, so a burst of wakeups queues one call. With the engine
    // as context object, Qt discards a call still queued when the engine is destroyed.
    if (!engine->m_wakePending.exchange(true))
        QMetaObject::invokeMethod(
            engine, [engine] { engine->drain(); }, Qt::QueuedConnection);
}

void MediaEngine::drain() {
    // Cleared before the queue is read: a wakeup during the loop then queues another drain.
    // Cleared afterwards, that wakeup could be lost and its event left unread.
    m_wakePending = false;
    while (m_mpv) {
        // A timeout of 0 returns at once instead of blocking the thread. The event and its data
        // stay valid only until the next call, so handleEvent() must copy what it keeps.
        const mpv_event* e = mpv_wait_event(m_mpv.get(), 0);
        if (e->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*e);
    }
    // mpv hands out log lines after the other events: a failure is reported once the lines
    // that explain it have been read.
    if (m_pendingError) {
        // Taken out before reporting, because a slot on failed() may load again and must find no
        // old error left behind.
        const int error = *m_pendingError;
        m_pendingError.reset();
        reportFailure(error);
    }
}

// mpv finds the end of the arguments by a null pointer, which is appended here so that callers
// need not pass it.
void MediaEngine::command(std::initializer_list<const char*> args) {
    if (!m_mpv)
        return;
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    mpv_command_async(m_mpv.get(), 0, list.data());
}

void MediaEngine::setRenderReady(bool ready) {
    m_renderReady = ready;
    if (ready && m_loadPending)
        startLoad();
}

// Emits firstFrame() once per load. Frames drawn before the first playback restart are ignored,
// since the new source has not started by then.
void MediaEngine::reportFrameRendered() {
    if (m_frameShown || !m_started)
        return;
    m_frameShown = true;
    emit firstFrame();
}

// Raising the generation makes a variant fetch still running for the previous source drop its
// result. An empty URL amounts to stop().
void MediaEngine::load(const QString& url, double startSeconds) {
    m_url = url;
    m_startSeconds = startSeconds;
    ++m_generation;
    resetForLoad();
    if (url.isEmpty()) {
        stop();
        return;
    }
    // The state already reads Loading although mpv has been given nothing yet;
    // setRenderReady(true) performs the waiting load.
    if (m_options.videoOutput && !m_renderReady) {
        m_loadPending = true;
        setState(State::Loading);
        return;
    }
    startLoad();
}

void MediaEngine::reload(bool keepPosition) {
    if (m_url.isEmpty())
        return;
    // The position is passed by value, so it is read before load() has resetForLoad() set it to 0.
    load(m_url, keepPosition ? m_position : 0);
}

// m_url is kept, which lets play() open the same source again from the idle state.
void MediaEngine::stop() {
    ++m_generation;
    m_loadPending = false;
    // With no current entry, the end-file event that mpv sends for the stopped entry matches
    // nothing and is ignored.
    m_entryId = -1;
    // Synchronous: a queued stop could overtake the load that follows it.
    if (m_mpv) {
        const char* args[] = {"stop", nullptr};
        mpv_command(m_mpv.get(), args);
    }
    resetForLoad();
    setState(State::Idle);
}

// Clears what belongs to one source and emits nothing itself. Pause, volume and mute keep their
// values, as mpv reports those by property change.
void MediaEngine::resetForLoad() {
    m_pendingError.reset();
    m_readyState = 0;
    m_cacheIdle = false;
    m_underrun = false;
    m_started = false;
    m_frameShown = false;
    m_pausedForCache = false;
    m_position = 0;
    // NAN stands for "not known"; hasDuration() is then false and seekBy() has no upper limit.
    m_duration = NAN;
    m_bufferedEnd = 0;
    m_seekableStart = m_seekableEnd = 0;
    m_cacheFileBytes = m_cacheMemoryBytes = 0;
    // -1 lets the first position and the first cache growth of the new source signal at once,
    // without waiting out the interval.
    m_lastTimeUpdateMs = m_lastProgressMs = -1;
    m_videoSize = {};
    m_videoCodec.clear();
    m_audioCodec.clear();
    m_videoBitrate = m_audioBitrate = 0;
    m_audioTracks.clear();
    m_subtitleTracks.clear();
    m_videoTrackList.clear();
    m_audioTrackList.clear();
    m_variants.clear();
    m_variantsMapped = false;
    m_variant = -1;
    m_lastLog.clear();
}

// Turns the profile and the URL's headers into options of this one file, so a profile changed
// later takes effect with the next load.
void MediaEngine::startLoad() {
    m_loadPending = false;
    const SplitStreamUrl address = splitStreamUrl(m_url);
    if (const auto refused = refusedStreamAddress(address.url)) {
        setState(State::Failed);
        emit failed(ErrorKind::Other, *refused);
        return;
    }
    if (!m_mpv) {
        setState(State::Failed);
        emit failed(ErrorKind::Other, u"mpv is not available"_s);
        return;
    }
    QStringList opts;
    // lavf reads HLS; mpv's own playlist parser would play a failing playlist segment by segment.
    if (isHlsUrl(address.url))
        opts << u"demuxer=lavf"_s;
    opts << mpvHeaderOptions(address.headers);
    // Three decimals with a point whatever the locale: 12.5 becomes "start=12.500".
    if (m_startSeconds > 0)
        opts << u"start=%1"_s.arg(m_startSeconds, 0, 'f', 3);
    // A value of 0 leaves mpv's default in place. liveStrip() yields cache=yes, cache-secs=10,
    // demuxer-readahead-secs=4 and hls-bitrate=min, while vod() adds nothing here.
    if (m_profile.tuned) {
        if (m_profile.maxBufferSeconds > 0)
            opts << u"cache=yes"_s << u"cache-secs=%1"_s.arg(m_profile.maxBufferSeconds);
        if (m_profile.forwardBufferSeconds > 0)
            opts << u"demuxer-readahead-secs=%1"_s.arg(m_profile.forwardBufferSeconds);
        if (m_profile.startLowest)
            opts << u"hls-bitrate=min"_s;
    }
    // Independent of `tuned`: a directory and a positive length are enough to switch the disk
    // cache on.
    if (const TimeShiftBuffer& ts = m_profile.timeShift; !ts.dir.isEmpty() && ts.seconds > 0) {
        // At least 1 MiB, so a metadataBytes of 0 becomes 1048576. The same figure limits the data
        // behind and ahead of the playhead.
        const QString bytes = QString::number(std::max<qint64>(ts.metadataBytes, 1 << 20));
        opts << u"cache=yes"_s << u"cache-on-disk=yes"_s << u"cache-dir="_s + mpvOptionValue(ts.dir)
             << u"cache-unlink-files=immediate"_s << u"demuxer-seekable-cache=yes"_s
             << u"cache-secs=%1"_s.arg(ts.seconds, 0, 'f', 0) << u"demuxer-max-back-bytes="_s + bytes
             << u"demuxer-max-bytes="_s + bytes;
    }
    // Both byte arrays are named because `args` points into them; temporaries would be gone before
    // the command runs.
    const QByteArray target = demo_host::directUrl(address.url).toUtf8();
    const QByteArray options = opts.join(QLatin1Char(',')).toUtf8();
    const char* args[] = {"loadfile", target.constData(), "replace", options.constData(), nullptr};
    int play = 0; // like an element that starts by itself
    mpv_set_property(m_mpv.get(), "pause", MPV_FORMAT_FLAG, &play);
    mpv_node result;
    // Started before the command, so that reportFailure() can tell from the elapsed time whether
    // the server simply never answered.
    m_loadClock.start();
    setState(State::Loading);
    // Run synchronously because the entry id is needed from its result. The result is only filled,
    // and only has to be freed, when the command succeeds.
    if (mpv_command_ret(m_mpv.get(), args, &result) < 0) {
        setState(State::Failed);
        emit failed(ErrorKind::Other, u"the source could not be opened"_s);
        return;
    }
    // The events of this entry are read by a later drain() on this same thread, so the id is in
    // place before they are compared with it.
    m_entryId = mapInt(result, "playlist_entry_id");
    m_lastEntryId = m_entryId;
    mpv_free_node_contents(&result);
}

// The master playlist is read once more here: mpv reports variants as tracks without their
// bandwidth.
QCoro::Task<void> MediaEngine::fetchVariants(QPointer<MediaEngine> self, QString url, quint64 generation) {
    const QList<HlsVariant> found = co_await offThread([url] {
        const SplitStreamUrl address = splitStreamUrl(url);
        HttpRequest r;
        r.url = address.url;
        r.headers = streamRequestHeaders(address.headers);
        r.timeoutMs = 10000;
        const HttpResponse resp = HttpClient::perform(r);
        return resp.ok && isSuccess(resp.status) ? parseHlsVariants(resp.body) : QList<HlsVariant>();
    });
    // The engine may have been deleted, or load() or stop() called, while the request ran. An
    // empty list covers a failed request as well as a playlist without variants.
    if (!self || self->m_generation != generation || found.isEmpty())
        co_return;
    self->m_variants = found;
    self->mapVariants();
}

// Stores the state before emitting, so slots read the new value; setting the same state again is
// silent.
void MediaEngine::setState(State s) {
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged();
}

int MediaEngine::networkState() const {
    switch (m_state) {
    case State::Idle:
        return m_loadPending ? 2 : 0;
    case State::Failed:
        return 3;
    case State::Loading:
        return 2;
    default:
        return m_cacheIdle ? 1 : 2;
    }
}

// The playlist's figure for the current variant wins over mpv's measured rates. Without it,
// 1800000 bit/s of video and 128000 of audio give 1928.
int MediaEngine::bitrateKbps() const {
    if (m_variant >= 0 && m_variant < m_variants.size() && m_variants[m_variant].bandwidth > 0)
        return int(std::lround(m_variants[m_variant].bandwidth / 1000.0));
    const double sum = m_videoBitrate + m_audioBitrate;
    return sum > 0 ? int(std::lround(sum / 1000.0)) : 0;
}

// After the end or a stop(), mpv has no file loaded (keep-open is off), so clearing the pause flag
// would do nothing and the source is opened again from the start. A failed source is not reopened
// here; that takes reload().
void MediaEngine::play() {
    if (m_state == State::Ended || (m_state == State::Idle && !m_url.isEmpty() && !m_loadPending)) {
        reload(false);
        return;
    }
    if (m_mpv) {
        int flag = 0;
        mpv_set_property_async(m_mpv.get(), 0, "pause", MPV_FORMAT_FLAG, &flag);
    }
}

// Only sends the request: m_paused, the state and the signals follow when mpv reports the property
// change.
void MediaEngine::pause() {
    if (m_mpv) {
        int flag = 1;
        mpv_set_property_async(m_mpv.get(), 0, "pause", MPV_FORMAT_FLAG, &flag);
    }
}

void MediaEngine::togglePause() {
    // An ended source counts as paused, so the toggle replays it.
    if (m_paused || m_state == State::Ended)
        play();
    else
        pause();
}

void MediaEngine::seek(double seconds) {
    if (m_readyState < 1) // mpv seeks once the file is open
        return;
    // Negative targets become "0.000"; the number format does not depend on the locale, as mpv's
    // parser needs.
    const QByteArray to = QByteArray::number(std::max(0.0, seconds), 'f', 3);
    command({"seek", to.constData(), "absolute"});
}

void MediaEngine::seekBy(double seconds) {
    // At position 95 of 100, a step of 10 gives 105 and is cut to 100. The lower limit is left to
    // seek().
    double to = m_position + seconds;
    if (hasDuration())
        to = std::min(to, m_duration);
    seek(to);
}

void MediaEngine::setVolume(double volume) {
    if (m_mpv) {
        double v = std::clamp(volume, 0.0, 100.0);
        mpv_set_property_async(m_mpv.get(), 0, "volume", MPV_FORMAT_DOUBLE, &v);
    }
}

void MediaEngine::setMuted(bool muted) {
    if (m_mpv) {
        // mpv reads a flag as an int, so the address of a bool would not do.
        int flag = muted;
        mpv_set_property_async(m_mpv.get(), 0, "mute", MPV_FORMAT_FLAG, &flag);
    }
}

void MediaEngine::setAudioTrack(int id) {
    // mpv numbers tracks from 1, so 0 and below are ignored here; for subtitles they mean "off".
    if (m_mpv && id > 0) {
        qint64 v = id;
        mpv_set_property_async(m_mpv.get(), 0, "aid", MPV_FORMAT_INT64, &v);
    }
}

void MediaEngine::setSubtitleTrack(int id) {
    if (!m_mpv)
        return;
    if (id > 0) {
        qint64 v = id;
        mpv_set_property_async(m_mpv.get(), 0, "sid", MPV_FORMAT_INT64, &v);
    } else {
        // "no" is not a number and cannot go through the integer form used above.
        mpv_set_property_string(m_mpv.get(), "sid", "no");
    }
}

void MediaEngine::setViewSize(QSize size) {
    // Layout passes may report the same size repeatedly; only a real change reconsiders the
    // variant.
    if (size == m_viewSize)
        return;
    m_viewSize = size;
    applyVariantCap();
}

// ---- the mapping from mpv ----

void MediaEngine::handleEvent(const mpv_event& e) {
    switch (e.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* msg = static_cast<const mpv_event_log_message*>(e.data);
        const QString prefix = QString::fromUtf8(msg->prefix);
        // The network and demuxer layers say why a source failed; keep their last word.
        if (prefix == QLatin1String("ffmpeg") || prefix.startsWith(QLatin1String("ffmpeg/")) ||
            prefix == QLatin1String("stream") || prefix.startsWith(QLatin1String("demux")) ||
            prefix == QLatin1String("lavf")) {
            const QString text = QString::fromUtf8(msg->text).trimmed();
            // A "Failed to open" line is general and tends to follow the line with the actual
            // cause, so it is kept only when nothing else has been logged. After an "HTTP error
            // 404" line, it does not replace it.
            if (!text.startsWith(QLatin1String("Failed to open")) || m_lastLog.isEmpty())
                m_lastLog = redact(text);
        }
        return;
    }
    case MPV_EVENT_START_FILE: {
        const auto* sf = static_cast<const mpv_event_start_file*>(e.data);
        // Starts of entries other than the current one, such as one already replaced, are ignored.
        if (sf->playlist_entry_id != m_entryId)
            return;
        setState(State::Loading);
        emit loadStarted();
        return;
    }
    case MPV_EVENT_FILE_LOADED:
        // This event carries no entry id, so the state stands in: once stopped or failed, a late
        // one is dropped.
        if (m_state != State::Loading)
            return;
        m_readyState = 1;
        if (isHlsUrl(splitStreamUrl(m_url).url))
            QCoro::connect(fetchVariants(this, m_url, m_generation), this, [] {});
        emit metadataLoaded();
        return;
    case MPV_EVENT_PLAYBACK_RESTART: {
        if (m_state == State::Idle || m_state == State::Failed || m_state == State::Ended)
            return;
        // mpv also sends this event after each seek; only the first one of a load announces data
        // and readiness.
        const bool first = !m_started;
        m_started = true;
        m_readyState = m_pausedForCache ? 2 : 4;
        if (first) {
            emit dataLoaded();
            emit canPlay();
        }
        setState(m_paused ? State::Paused : State::Playing);
        if (!m_paused)
            emit playing();
        if (first) {
            // The cap needs both a started playback and mapped variants. Either can come last, so
            // it is tried here and at the end of the first mapVariants().
            applyVariantCap();
            // Without video output nobody calls reportFrameRendered(), so the start of playback
            // counts as the first frame.
            if (!m_options.videoOutput) {
                m_frameShown = true;
                emit firstFrame();
            }
        }
        return;
    }
    case MPV_EVENT_END_FILE: {
        const auto* ef = static_cast<const mpv_event_end_file*>(e.data);
        // Replacing a source ends the previous entry under its own id, which must not end or fail
        // the new one.
        if (ef->playlist_entry_id != m_entryId)
            return;
        // A remote playlist hands over to the entries it lists; with none left to try, nothing plays.
        if (ef->reason == MPV_END_FILE_REASON_REDIRECT && ef->playlist_insert_num_entries > 0) {
            // A playlist that inserts 3 entries from id 7 makes 7 current and 7 + 3 - 1 = 9 the
            // last. If 7 and 8 fail, each only moves on to the next; a failure of 9 is reported.
            m_entryId = ef->playlist_insert_id;
            m_lastEntryId = ef->playlist_insert_id + ef->playlist_insert_num_entries - 1;
            return;
        }
        if (ef->reason == MPV_END_FILE_REASON_REDIRECT) {
            onEndFile(MPV_END_FILE_REASON_ERROR, MPV_ERROR_NOTHING_TO_PLAY);
            return;
        }
        // After a listed entry fails, mpv goes on to the next one.
        if (ef->reason == MPV_END_FILE_REASON_ERROR && m_entryId < m_lastEntryId) {
            ++m_entryId;
            return;
        }
        onEndFile(ef->reason, ef->error);
        return;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        handleProperty(int(e.reply_userdata),
                       p->format == MPV_FORMAT_NODE ? static_cast<mpv_node*>(p->data) : nullptr, p->data,
                       p->format);
        return;
    }
    default:
        return;
    }
}

// Only a natural end and an error have an effect beyond clearing the entry. The error is merely
// stored, and drain() reports it once the event queue is empty.
void MediaEngine::onEndFile(int reason, int error) {
    m_entryId = -1;
    if (reason == MPV_END_FILE_REASON_EOF) {
        m_readyState = std::max(m_readyState, 1);
        setState(State::Ended);
        emit ended();
        return;
    }
    if (reason == MPV_END_FILE_REASON_ERROR)
        m_pendingError = error;
}

void MediaEngine::reportFailure(int error) {
    ErrorKind kind = ErrorKind::Other;
    // The same loading error on a local file stays Other, since no network was involved.
    if (error == MPV_ERROR_LOADING_FAILED && isNetworkUrl(splitStreamUrl(m_url).url))
        kind = ErrorKind::Network;
    else if (error == MPV_ERROR_UNKNOWN_FORMAT || error == MPV_ERROR_NOTHING_TO_PLAY ||
             error == MPV_ERROR_UNSUPPORTED)
        kind = ErrorKind::Media;
    QString details = m_lastLog;
    // With a timeout of 10 s the limit is 9900 ms; the 100 ms allow for the failure arriving
    // slightly early. A more specific log line is left as it is.
    if (kind == ErrorKind::Network && details.startsWith(QLatin1String("Failed to open")) &&
        m_loadClock.elapsed() >= qint64(m_options.networkTimeoutSeconds) * 1000 - 100)
        details = u"no answer from the server within %1 s"_s.arg(m_options.networkTimeoutSeconds);
    if (details.isEmpty())
        details = QString::fromUtf8(mpv_error_string(error));
    setState(State::Failed);
    emit failed(kind, details);
}

void MediaEngine::handleProperty(int id, const mpv_node* node, const void* data, int format) {
    // mpv sends MPV_FORMAT_NONE when a property is unavailable, for example with no file open. The
    // helpers below then return their defaults, and also when the format is not the one they read.
    const bool has = format != MPV_FORMAT_NONE && data;
    const auto flag = [&] { return has && format == MPV_FORMAT_FLAG && *static_cast<const int*>(data); };
    const auto number = [&](double fallback) {
        return has && format == MPV_FORMAT_DOUBLE ? *static_cast<const double*>(data) : fallback;
    };
    const auto integer = [&] {
        return has && format == MPV_FORMAT_INT64 ? *static_cast<const qint64*>(data) : 0;
    };
    // Properties keep changing while nothing plays. Pause, volume and the like are recorded
    // regardless, but such changes must not move the state out of Idle, Failed or Ended.
    const bool active = m_state != State::Idle && m_state != State::Failed && m_state != State::Ended;
    switch (id) {
    case PropPause: {
        const bool was = m_paused;
        m_paused = flag();
        if (was == m_paused)
            return;
        emit pausedChanged();
        // Before playback has started the state stays Loading; the first playback restart then
        // chooses Paused or Playing from m_paused.
        if (!active || !m_started)
            return;
        if (m_paused) {
            setState(State::Paused);
            emit paused();
        } else {
            setState(m_pausedForCache ? State::Buffering : State::Playing);
            if (!m_pausedForCache)
                emit playing();
        }
        return;
    }
    case PropPausedForCache:
    case PropSeeking: {
        // Both properties share this branch because either one can hold playback up; Buffering is
        // left only when both are off.
        const bool on = flag();
        if (id == PropPausedForCache)
            m_pausedForCache = on;
        else
            m_seeking = on;
        if (!active || !m_started)
            return;
        if (m_pausedForCache || m_seeking) {
            m_readyState = 2;
            // While paused the state remains Paused, yet the ready state drops and waiting() is
            // still sent.
            if (!m_paused)
                setState(State::Buffering);
            emit waiting();
        } else if (!m_paused && m_state == State::Buffering) {
            m_readyState = 4;
            setState(State::Playing);
            emit playing();
        }
        return;
    }
    case PropTimePos: {
        if (!has || !active)
            return;
        // The position follows each change, only the signal is limited: after one at 1000 ms, a
        // change at 1100 is silent and one at 1250 signals again.
        m_position = number(m_position);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (m_lastTimeUpdateMs < 0 || now - m_lastTimeUpdateMs >= timeUpdateIntervalMs) {
            m_lastTimeUpdateMs = now;
            emit timeUpdate();
        }
        return;
    }
    case PropDuration: {
        const double d = number(NAN);
        // NAN is unequal to itself, so "unknown" followed by "unknown" needs its own test or it
        // would signal each time.
        if ((std::isnan(d) && std::isnan(m_duration)) || d == m_duration)
            return;
        m_duration = d;
        emit durationChanged();
        return;
    }
    case PropWidth:
    case PropHeight: {
        const int v = int(integer());
        // Width and height arrive as separate events. From an empty size, width 1920 alone is
        // stored silently, and height 1080 then completes the pair and emits resized().
        QSize s = m_videoSize;
        if (id == PropWidth)
            s.setWidth(v);
        else
            s.setHeight(v);
        if (s == m_videoSize)
            return;
        m_videoSize = s;
        if (s.width() > 0 && s.height() > 0)
            emit resized();
        return;
    }
    case PropTrackList:
        if (node && has)
            onTrackList(*node);
        return;
    case PropCacheState:
        if (node && has && active)
            onCacheState(*node);
        return;
    case PropVideoBitrate:
    case PropAudioBitrate: {
        const double v = number(0);
        double& slot = id == PropVideoBitrate ? m_videoBitrate : m_audioBitrate;
        // Compares the rounded result rather than the raw rates, so small fluctuations, or
        // measurements hidden by a variant's listed bandwidth, cause no signal.
        const int before = bitrateKbps();
        slot = v;
        if (bitrateKbps() != before)
            emit streamInfoChanged();
        return;
    }
    case PropVolume:
        m_volume = number(m_volume);
        emit volumeChanged();
        return;
    case PropMute:
        m_muted = flag();
        emit volumeChanged();
        return;
    default:
        return;
    }
}

// Rebuilds the lists on each change of mpv's track list but signals only when the codecs or the
// offered tracks differ.
void MediaEngine::onTrackList(const mpv_node& list) {
    if (list.format != MPV_FORMAT_NODE_ARRAY)
        return;
    QString video, audio;
    QVariantList audioTracks, subtitleTracks;
    int aid = 0, sid = 0;
    m_videoTrackList.clear();
    m_audioTrackList.clear();
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node& t = list.u.list->values[i];
        const QString type = mapText(t, "type");
        const int id = int(mapInt(t, "id"));
        const bool selected = mapFlag(t, "selected");
        const QVariantMap entry{{u"id"_s, id}, {u"label"_s, trackLabel(t)}};
        // mpv lists embedded cover art as a video track; counting it would break the match between
        // tracks and variants.
        if (type == QLatin1String("video") && !mapFlag(t, "albumart")) {
            m_videoTrackList.append({id, int(mapInt(t, "demux-w")), int(mapInt(t, "demux-h")), selected});
            if (selected)
                video = mapText(t, "codec");
        } else if (type == QLatin1String("audio")) {
            m_audioTrackList.append({id, 0, 0, selected});
            audioTracks.append(entry);
            if (selected) {
                audio = mapText(t, "codec");
                aid = id;
            }
        } else if (type == QLatin1String("sub")) {
            subtitleTracks.append(entry);
            if (selected)
                sid = id;
        }
    }
    if (video != m_videoCodec || audio != m_audioCodec) {
        m_videoCodec = video;
        m_audioCodec = audio;
        emit streamInfoChanged();
    }
    // Has to run before the audio comparison below, which depends on m_variantsMapped.
    mapVariants();
    // The audio of each HLS variant is not a choice of its own.
    if (m_variantsMapped)
        audioTracks.clear();
    if (audioTracks != m_audioTracks || subtitleTracks != m_subtitleTracks || aid != m_audioTrack ||
        sid != m_subtitleTrack) {
        m_audioTracks = audioTracks;
        m_subtitleTracks = subtitleTracks;
        m_audioTrack = aid;
        m_subtitleTrack = sid;
        emit tracksChanged();
    }
}

void MediaEngine::onCacheState(const mpv_node& map) {
    double rangeStart = 0, rangeEnd = 0;
    bool any = false;
    if (const mpv_node* ranges = mapValue(map, "seekable-ranges");
        ranges && ranges->format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < ranges->u.list->num; ++i) {
            const mpv_node& r = ranges->u.list->values[i];
            const double s = mapDouble(r, "start", NAN), e = mapDouble(r, "end", NAN);
            // A range with a missing or reversed bound would spoil the span, so it is skipped; NAN
            // marks the missing ones.
            if (!std::isfinite(s) || !std::isfinite(e) || e < s)
                continue;
            // Ranges are merged into one outer span: 0 to 30 and 50 to 80 are reported as 0 to 80,
            // without the gap. With no usable range the span is 0, 0.
            rangeStart = any ? std::min(rangeStart, s) : s;
            rangeEnd = any ? std::max(rangeEnd, e) : e;
            any = true;
        }
    }
    m_seekableStart = rangeStart;
    m_seekableEnd = rangeEnd;
    m_cacheFileBytes = std::max<qint64>(0, mapInt(map, "file-cache-bytes"));
    m_cacheMemoryBytes = std::max<qint64>(0, mapInt(map, "total-bytes"));
    emit bufferChanged();
    const bool idle = mapFlag(map, "idle");
    const bool underrun = mapFlag(map, "underrun");
    // When mpv gives no cache end, the last known one stays.
    const double end = std::max(0.0, mapDouble(map, "cache-end", m_bufferedEnd));
    m_cacheIdle = idle;
    // Signals on the change to underrun only, not on each report while it lasts.
    if (underrun && !m_underrun)
        emit stalled();
    m_underrun = underrun;
    // Growth of a millisecond or less is stored without counting as progress, and so is an end
    // that moves back, as after a seek.
    if (end > m_bufferedEnd + 0.001) {
        m_bufferedEnd = end;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (m_lastProgressMs < 0 || now - m_lastProgressMs >= timeUpdateIntervalMs) {
            m_lastProgressMs = now;
            emit progress();
        }
    } else {
        m_bufferedEnd = end;
    }
}

// Variants of the master playlist are mpv's video tracks in the same order.
void MediaEngine::mapVariants() {
    // The tracks and the fetched playlist arrive in either order and both callers come through
    // here; nothing is mapped until the two lists are equally long, since the index is all that
    // links them.
    if (m_variants.isEmpty() || m_videoTrackList.size() != m_variants.size())
        return;
    // -1 stays when no video track is selected; the variant is then unknown and variantSwitched()
    // is not sent.
    int current = -1;
    for (int i = 0; i < m_videoTrackList.size(); ++i)
        if (m_videoTrackList[i].selected)
            current = i;
    const bool first = !m_variantsMapped;
    m_variantsMapped = true;
    if (first)
        emit variantsChanged();
    if (current != m_variant) {
        m_variant = current;
        emit streamInfoChanged();
        if (current >= 0)
            emit variantSwitched(current);
    }
    if (first)
        applyVariantCap();
}

void MediaEngine::applyVariantCap() {
    if (!m_profile.tuned || !m_profile.capToView || !m_started || !m_variantsMapped ||
        !m_viewSize.isValid() || m_viewSize.isEmpty())
        return;
    int target = -1;
    for (int i = 0; i < m_variants.size(); ++i) {
        const HlsVariant& v = m_variants[i];
        // A variant without a height cannot be judged and is passed over; an unknown width of 0
        // counts as fitting.
        if (v.height <= 0 || v.width > m_viewSize.width() || v.height > m_viewSize.height())
            continue;
        // The tallest wins, and bandwidth decides between equals. In a 1280x720 view, 640x360,
        // 1280x720 at 2 Mbit/s, 1280x720 at 3 Mbit/s and 1920x1080 lead to the third.
        if (target < 0 || v.height > m_variants[target].height ||
            (v.height == m_variants[target].height && v.bandwidth > m_variants[target].bandwidth))
            target = i;
    }
    if (target < 0) { // nothing fits: the smallest
        // Judged by bandwidth rather than size, because the sizes may be absent from the playlist.
        for (int i = 0; i < m_variants.size(); ++i)
            if (target < 0 || m_variants[i].bandwidth < m_variants[target].bandwidth)
                target = i;
    }
    if (target < 0 || target == m_variant)
        return;
    qint64 vid = m_videoTrackList[target].id;
    // m_variant is not changed here; it follows when mpv reports the new selection and
    // mapVariants() runs again.
    mpv_set_property_async(m_mpv.get(), 0, "vid", MPV_FORMAT_INT64, &vid);
    // One audio track per variant means they pair up by index, so the audio moves along with the
    // video. With any other count the audio selection is left alone.
    if (m_audioTrackList.size() == m_variants.size()) {
        qint64 aid = m_audioTrackList[target].id;
        mpv_set_property_async(m_mpv.get(), 0, "aid", MPV_FORMAT_INT64, &aid);
    }
}

} // namespace kelora
