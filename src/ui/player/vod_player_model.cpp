/*
 * Runs playback of one film, episode or catch-up item in a full-screen player and turns the
 * engine's events into a start status for the view. Opening, or a new source while open, goes
 * through run(), which ends the previous run, connects this run's handlers and loads the URL.
 * Engine events move the step on until the position is seen to advance, which marks the run as
 * started; a failure leads to a retry, the fallback URL or a failed state. The position is saved
 * during play and on teardown, and looked up again once per run.
 */
#include "vod_player_model.h"

#include "host/host_bridge.h"
#include "host/host_window.h"
#include "player/hls_variants.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora {

VodPlayerModel::VodPlayerModel(MediaEngine::Options options, PlaybackStateStore* store, QObject* parent)
    : QObject(parent), m_engine(new MediaEngine(options, this)), m_store(store) {
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(stallTimeoutMs);
    // Only changes the text shown: loading goes on. readyState below 1 means that not even
    // metadata has arrived, and run() alone arms this timer, so retries do not push it back.
    connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        if (!m_started && m_engine->readyState() < 1)
            setStatus(u"stalled"_s,
                      u"Still waiting for provider metadata after 5s \u00b7 "_s + diagnostics());
    });
    m_elapsedTimer.setInterval(1000);
    connect(&m_elapsedTimer, &QTimer::timeout, this, &VodPlayerModel::elapsedChanged);
    m_backTimer.setSingleShot(true);
    m_backTimer.setInterval(backVisibleMs);
    connect(&m_backTimer, &QTimer::timeout, this, [this] {
        m_backVisible = false;
        emit backVisibleChanged();
    });
    // Has no interval of its own: the HLS failure handler in run() passes a delay with each start.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { m_engine->reload(true); });

    // The desktop's media controls: this player while it plays; its stop closes the player.
    m_session = new SessionLink(m_engine, this, [this] { close(); });
    // Setters that only touch title or artwork emit inputsChanged too, so the desktop's entry
    // follows them without a restart. An episode is identified by its own id rather than by its
    // series, and a type that is neither series nor catchup counts as a movie.
    connect(this, &VodPlayerModel::inputsChanged, this, [this] {
        const auto kind = m_itemType == QLatin1String("series")    ? MediaSession::Kind::Episode
                          : m_itemType == QLatin1String("catchup") ? MediaSession::Kind::Catchup
                                                                   : MediaSession::Kind::Movie;
        m_session->setInfo({kind, isEpisode() ? m_episodeId : m_itemId, m_playlistId, m_title, {}, m_artUrl});
    });
    if (MediaSession* session = MediaSession::instance()) {
        // The session is shared, so a step is passed on only for an episode and only while this
        // model owns the session. The model does not change episode itself: it emits +1 or -1 and
        // leaves the choice to the listener.
        const auto step = [this, session](MediaSession::Kind kind, int delta) {
            if (kind == MediaSession::Kind::Episode && session->owner() == this)
                emit episodeStepRequested(delta);
        };
        connect(session, &MediaSession::nextRequested, this, [step](MediaSession::Kind k) { step(k, 1); });
        connect(session, &MediaSession::previousRequested, this,
                [step](MediaSession::Kind k) { step(k, -1); });
    }
}

void VodPlayerModel::setTitle(const QString& title) {
    if (title == m_title)
        return;
    m_title = title;
    emit inputsChanged();
}

void VodPlayerModel::setArtUrl(const QString& url) {
    if (url == m_artUrl)
        return;
    m_artUrl = url;
    emit inputsChanged();
}

// An open player must still save its position and give the window back. The engine is a child
// object, deleted after this body has run, so teardown() can still use it.
VodPlayerModel::~VodPlayerModel() {
    if (m_open) {
        teardown();
        leaveFullscreen();
    }
}

void VodPlayerModel::setOpen(bool open) {
    if (open == m_open)
        return;
    m_open = open;
    if (open) {
        enterFullscreen();
        run();
    } else {
        // teardown() goes first because saving reads the engine's position. The status fields are
        // then cleared by hand, since setStatus() ignores calls once the run has ended.
        teardown();
        m_session->release();
        m_started = m_failed = false;
        m_step.clear();
        m_detail.clear();
        m_elapsedTimer.stop();
        emit statusChanged();
        leaveFullscreen();
    }
    emit openChanged();
}

// Generates the setters whose value decides what is played; they go through inputChanged() and so
// restart an open player. An equal value returns early and leaves playback alone. Title, artwork
// and fallback URL have setters of their own that never restart.
#define KELORA_INPUT(setter, member)                                                                         \
    void VodPlayerModel::setter(const QString& value) {                                                      \
        if (member == value)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        inputChanged();                                                                                      \
    }
KELORA_INPUT(setUrl, m_url)
KELORA_INPUT(setPlaylistId, m_playlistId)
KELORA_INPUT(setItemType, m_itemType)
KELORA_INPUT(setItemId, m_itemId)
KELORA_INPUT(setEpisodeId, m_episodeId)
#undef KELORA_INPUT

void VodPlayerModel::setFallbackUrl(const QString& url) {
    // Read only when a run fails, so a change during playback does not disturb it.
    if (url == m_fallbackUrl)
        return;
    m_fallbackUrl = url;
    emit inputsChanged();
}

// A change of source while open starts again: the position is saved first and resumed from the
// new source.
void VodPlayerModel::inputChanged() {
    // Emitted before run(), so the media session already describes the new item when loading
    // begins.
    emit inputsChanged();
    if (m_open)
        run();
}

void VodPlayerModel::setSettings(Settings* settings) {
    if (settings == m_settings)
        return;
    m_settings = settings;
    // A store handed to the constructor wins and is never replaced. Otherwise the model owns one
    // built from the settings: new settings rebuild it, and null settings leave no store, so
    // positions are neither saved nor resumed.
    if (!m_store || m_ownStore) {
        m_ownStore = settings ? std::make_unique<PlaybackStateStore>(*settings) : nullptr;
        m_store = m_ownStore.get();
    }
    emit hostChanged();
}

void VodPlayerModel::setHost(HostBridge* host) {
    if (host == m_host)
        return;
    m_host = host;
    emit hostChanged();
}

QString VodPlayerModel::stepText(const QString& step) {
    static const QHash<QString, QString> texts = {
        {"url", "Stream URL ready. Preparing player..."},
        {"connecting", "Connecting to provider stream..."},
        {"manifest", "Loading HLS playlist and segment list..."},
        {"metadata", "Reading video metadata..."},
        {"buffering", "Buffering video data..."},
        {"starting", "Preparing initial frame decode..."},
        {"firstFrame", "Waiting for first video frame..."},
        {"stalled", "Still opening stream. Waiting for provider..."},
    };
    return texts.value(step);
}

// Builds a label such as "proxied MKV" or "direct HLS". The route comes from the outer URL, but
// the kind comes from the decoded `url` query item when there is one, because a proxy's own path
// does not tell the format.
QString VodPlayerModel::sourceLabel(const QString& u) {
    QString inner = u;
    const QUrl parsed(u, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) {
        const QUrlQuery query(parsed);
        if (query.hasQueryItem(u"url"_s))
            inner = query.queryItemValue(u"url"_s, QUrl::FullyDecoded);
    }
    const QString route = u.contains(QLatin1String("/proxy/")) ? u"proxied"_s : u"direct"_s;
    QString kind = u"video"_s;
    if (isHlsUrl(inner)) {
        kind = u"HLS"_s;
    } else {
        // The extension must be followed by a query, a fragment or the end: "film.mp4?x=1" gives
        // MP4, while a dot inside the host name followed by a slash does not match. Without a
        // match the kind stays "video".
        static const QRegularExpression ext(uR"(\.([A-Za-z0-9]+)(?=[?#]|$))"_s);
        const QRegularExpressionMatch m = ext.match(inner);
        if (m.hasMatch())
            kind = m.captured(1).toUpper();
    }
    return route + QLatin1Char(' ') + kind;
}

QString VodPlayerModel::diagnostics() const {
    return u"readyState %1/4 \u00b7 networkState %2 \u00b7 buffered %3s"_s.arg(m_engine->readyState())
        .arg(m_engine->networkState())
        .arg(std::max(0.0, m_engine->bufferedSeconds()), 0, 'f', 1);
}

QString VodPlayerModel::elapsedText() const {
    // Whole seconds, rounded down: 3999 ms shows 3s. The wall clock can be set back during a
    // start, hence the floor at zero.
    const qint64 s = std::max<qint64>(0, (QDateTime::currentMSecsSinceEpoch() - m_startedAt) / 1000);
    return u"Elapsed: %1s"_s.arg(s);
}

QString VodPlayerModel::messageTitle() const {
    // An empty URL also ends in the failed state, so the URL tells the two cases apart: something
    // was tried and failed, or there was nothing to try.
    if (!m_url.isEmpty())
        return u"Playback failed"_s;
    return isEpisode() ? u"No episode URL"_s : u"No movie URL"_s;
}

QString VodPlayerModel::messageBody() const {
    if (!m_url.isEmpty())
        return isEpisode() ? u"This episode format or stream URL could not be played in this window. "
                             "Try opening it externally."_s
                           : u"This video format or stream URL could not be played in this window. "
                             "Try opening it externally."_s;
    return isEpisode() ? u"Provider did not include a playable episode URL."_s
                       : u"Provider did not include a playable movie URL."_s;
}

// ---- the start sequence ----

void VodPlayerModel::run() {
    // Must come before the flags are reset: it disconnects the old run's handlers, so a late event
    // cannot touch the new run's state. It does nothing when no run is active.
    teardown();
    m_running = true;
    m_started = m_failed = m_resumed = false;
    m_dataLoadedSeen = m_metadataSeen = m_canPlaySeen = false;
    m_baseline.reset();
    m_networkRetries = 0;
    m_detail.clear();
    // The engine is not asked to load anything; the view gets the failed state with the "no URL"
    // messages.
    if (m_url.isEmpty()) {
        m_step.clear();
        m_failed = true;
        emit statusChanged();
        return;
    }
    m_step = u"url"_s;
    m_startedAt = QDateTime::currentMSecsSinceEpoch();
    m_elapsedTimer.start();
    emit elapsedChanged();
    setStatus(u"connecting"_s);
    m_stallTimer.start();
    m_hlsPath = isHlsUrl(m_url);

    // Remembers each connection so that teardown() can cut exactly this run's handlers and leave
    // the constructor's connections in place.
    const auto on = [this](auto signal, auto handler) {
        m_runConnections << connect(m_engine, signal, this, handler);
    };
    on(&MediaEngine::loadStarted, [this] { setStatus(m_hlsPath ? u"manifest"_s : u"connecting"_s); });
    on(&MediaEngine::waiting, [this] { setStatus(u"buffering"_s); });
    on(&MediaEngine::progress, [this] { setStatus(u"buffering"_s); });
    on(&MediaEngine::durationChanged, [this] { setStatus(u"metadata"_s); });
    on(&MediaEngine::stalled, [this] {
        setStatus(u"stalled"_s);
        tryToPlay();
    });
    // The event alone does not prove that a picture is moving, so the run counts as started only
    // once the position has passed the baseline; until then a later timeUpdate decides.
    on(&MediaEngine::playing, [this] {
        recordBaseline();
        if (visibleProgress())
            markStarted();
        else
            setStatus(u"firstFrame"_s,
                      diagnostics() + u" \u00b7 playing event received, waiting for visible progress"_s);
    });
    on(&MediaEngine::dataLoaded, [this] {
        if (m_dataLoadedSeen)
            return;
        m_dataLoadedSeen = true;
        recordBaseline();
        setStatus(u"firstFrame"_s, diagnostics() + u" \u00b7 loaded data, waiting for first frame"_s);
    });
    on(&MediaEngine::timeUpdate, [this] {
        if (visibleProgress())
            markStarted();
        savePosition();
    });
    on(&MediaEngine::paused, [this] { savePosition(); });
    on(&MediaEngine::ended, [this] { savePosition(); });

    if (m_hlsPath) {
        // Has no "seen" guard, unlike the native path: a reload after a failure brings metadata
        // again, and the retry count must then reset and play be asked for again. resume() guards
        // itself, so the seek is not repeated.
        on(&MediaEngine::metadataLoaded, [this] { // the playlist is parsed
            m_networkRetries = 0;
            resume();
            setStatus(u"buffering"_s);
            tryToPlay();
        });
        on(&MediaEngine::failed, [this](MediaEngine::ErrorKind kind, const QString&) {
            if (kind == MediaEngine::ErrorKind::Other) {
                failure();
                return;
            }
            // Network errors are retried without limit, media errors recovered where playback was.
            ++m_networkRetries;
            // The delay grows by a second per failure and stops at five: the first waits 1000 ms,
            // the third 3000 ms, the eighth 5000 ms. Parsed metadata sets the count back to zero.
            m_retryTimer.start(1000 * std::clamp(m_networkRetries, 1, 5));
        });
        m_engine->setProfile(PlaybackProfile::vod());
    } else {
        on(&MediaEngine::metadataLoaded, [this] {
            if (m_metadataSeen)
                return;
            m_metadataSeen = true;
            resume();
            recordBaseline();
            setStatus(u"firstFrame"_s, diagnostics() + u" \u00b7 metadata loaded, waiting for first frame"_s);
            tryToPlay();
        });
        // Repeats the resume and baseline steps in case this event comes before metadataLoaded;
        // whichever is first does the work and the other finds it done.
        on(&MediaEngine::canPlay, [this] {
            if (m_canPlaySeen)
                return;
            m_canPlaySeen = true;
            resume();
            recordBaseline();
            setStatus(u"starting"_s);
            tryToPlay();
        });
        // No retry outside HLS: any error goes straight to the fallback URL or the failed state.
        on(&MediaEngine::failed, [this] { failure(); });
        m_engine->setProfile(PlaybackProfile::native());
    }
    // Loading starts after all handlers are connected, so none of its events can be missed.
    m_engine->load(m_url);
    tryToPlay();
}

// Safe to call repeatedly, as m_running lets only the first call through. The position is saved
// while the engine still holds the source, and handlers are cut before stop() so that events it
// causes do not reach them. A pending retry must be stopped too, or it would reload a closed
// player.
void VodPlayerModel::teardown() {
    if (!m_running)
        return;
    m_running = false;
    savePosition();
    m_stallTimer.stop();
    m_retryTimer.stop();
    for (const auto& c : m_runConnections)
        disconnect(c);
    m_runConnections.clear();
    m_engine->stop();
}

// Steps describe the start only. Once the run has started or failed, late buffering or progress
// events are dropped and cannot bring the start text back. Leaving out the detail clears the
// previous one.
void VodPlayerModel::setStatus(const QString& step, const QString& detail) {
    if (m_started || m_failed || !m_running)
        return;
    m_step = step;
    m_detail = detail;
    emit statusChanged();
}

// The first value in a run stands; later calls are ignored, so the point that progress is measured
// from does not creep along with playback.
void VodPlayerModel::recordBaseline(std::optional<double> at) {
    if (!m_baseline)
        m_baseline = at ? *at : m_engine->position();
}

bool VodPlayerModel::visibleProgress() const {
    // With a baseline of 120 s the position must exceed 120.15 s. The margin keeps a position that
    // merely settles at the start point from counting as playback.
    return m_baseline && m_engine->readyState() >= 2 && m_engine->position() > *m_baseline + 0.15;
}

void VodPlayerModel::resume() {
    // Once per run, or a later metadata or canPlay event would throw the viewer back to the saved
    // position.
    if (m_resumed)
        return;
    m_resumed = true;
    std::optional<double> at;
    const std::optional<ContentType> type = itemKind();
    if (const auto record =
            m_store && type ? m_store->getPlaybackState(m_playlistId, *type, m_itemId) : std::nullopt) {
        const qint64 position = record->positionSeconds.value_or(0);
        // A series has one record, under the series' id, naming the episode it belongs to. A
        // position saved in another episode must not be applied to this one.
        const bool sameEpisode = !isEpisode() || record->childId.value_or(QString()) == m_episodeId;
        if (position > 0 && sameEpisode) {
            m_engine->seek(double(position));
            // The seek target becomes the baseline, not the engine's position, which may still
            // read 0. Measured from 0, the jump to 120 s would itself look like visible progress.
            at = double(position);
        }
    }
    recordBaseline(at);
}

// mpv never refuses to play, so the "waiting for user gesture" stage does not arise.
void VodPlayerModel::tryToPlay() {
    if (!m_started)
        m_engine->play();
}

void VodPlayerModel::markStarted() {
    if (m_started)
        return;
    // Emits directly because setStatus() refuses to act once m_started is set. An empty step with
    // m_failed unset is the playing state.
    m_stallTimer.stop();
    m_started = true;
    m_step.clear();
    m_detail.clear();
    m_elapsedTimer.stop();
    emit statusChanged();
}

void VodPlayerModel::savePosition() {
    const std::optional<ContentType> type = itemKind();
    // Without hasStarted() a run that never got going could overwrite a good saved position with
    // its own. The duration is left out when unknown, and the episode id is stored so that
    // resume() can compare it.
    if (!m_store || !type || m_itemId.isEmpty() || !m_engine->hasStarted())
        return;
    const std::optional<double> duration =
        m_engine->hasDuration() ? std::optional<double>(m_engine->duration()) : std::nullopt;
    const std::optional<QString> child = isEpisode() ? std::optional<QString>(m_episodeId) : std::nullopt;
    if (m_store->savePlaybackPosition(m_playlistId, *type, m_itemId, m_engine->position(), duration, child))
        emit positionSaved();
}

void VodPlayerModel::failure() {
    // The comparison stops a loop: when the fallback itself fails, m_url equals it and the run
    // ends as failed below.
    if (!m_fallbackUrl.isEmpty() && m_url != m_fallbackUrl) {
        // Not from inside the failing run's own event.
        QMetaObject::invokeMethod(
            this, [this] { setUrl(m_fallbackUrl); }, Qt::QueuedConnection);
        return;
    }
    m_stallTimer.stop();
    // Saved before stop(), since the position is read from the engine. m_running stays set, so
    // closing still goes through teardown() and cuts the handlers.
    savePosition();
    m_failed = true;
    m_elapsedTimer.stop();
    m_engine->stop();
    emit statusChanged();
}

// ---- the view ----

void VodPlayerModel::revealBack() {
    if (!m_backVisible) {
        m_backVisible = true;
        emit backVisibleChanged();
    }
    // Starting a running timer restarts it, so the button hides backVisibleMs after the last call,
    // not the first.
    m_backTimer.start();
}

void VodPlayerModel::close() {
    emit closeRequested();
}

void VodPlayerModel::openExternally() {
    emit openExternallyRequested();
}

// Returns true when the key was used. Escape and Backspace only ask for closing: the player stays
// open until setOpen(false) is called.
bool VodPlayerModel::handleKey(int key) {
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        emit closeRequested();
        return true;
    case Qt::Key_Space:
        m_engine->togglePause();
        return true;
    case Qt::Key_Left:
        m_engine->seekBy(-10);
        return true;
    case Qt::Key_Right:
        m_engine->seekBy(10);
        return true;
    case Qt::Key_Up:
        m_engine->setVolume(m_engine->volume() + 5);
        return true;
    case Qt::Key_Down:
        m_engine->setVolume(m_engine->volume() - 5);
        return true;
    case Qt::Key_M:
        m_engine->setMuted(!m_engine->isMuted());
        return true;
    default:
        return false;
    }
}

void VodPlayerModel::enterFullscreen() {
    HostWindow* window = m_window ? m_window : (m_host ? m_host->window() : nullptr);
    // Without a host window the view is told through documentFullscreen to fill its own area
    // instead.
    if (!window) {
        m_documentFullscreen = true;
        emit documentFullscreenChanged();
        return;
    }
    // Remembered so that leaveFullscreen() restores this very window even if the host or window
    // property changes meanwhile.
    m_heldWindow = window;
    window->setDecorations(false);
    if (!window->setSimpleFullscreen(true))
        window->setFullscreen(true);
}

void VodPlayerModel::leaveFullscreen() {
    // Which of the two full-screen modes took effect is not recorded, so both are switched off.
    // Clearing the held window makes a second call do nothing.
    if (m_heldWindow) {
        m_heldWindow->setFullscreen(false);
        m_heldWindow->setSimpleFullscreen(false);
        m_heldWindow->setDecorations(true);
        m_heldWindow = nullptr;
    } else if (m_documentFullscreen) {
        m_documentFullscreen = false;
        emit documentFullscreenChanged();
    }
}

} // namespace kelora
