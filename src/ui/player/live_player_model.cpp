/*
 * Plays one live channel through a MediaEngine and keeps it going after errors. Changed inputs arm
 * a zero-length timer, whose timeout runs start(): it resets the error state, waits for the stream
 * URL and loads it with a profile for the chosen path. Signals of the engine then end the loading
 * state, report stream facts or reach onFailed(), which reloads, changes path or gives up. m_run
 * lets a waiting start() notice that a newer one has overtaken it, and m_nativePath selects the
 * error rules.
 */
#include "live_player_model.h"

#include "platform/app_paths.h"
#include "provider/stream_urls.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace kelora {

// m_engine is declared before m_timeShift and m_session and is therefore built first, which both
// need as they take it in their constructors.
LivePlayerModel::LivePlayerModel(MediaEngine::Options options, Settings* settings, QObject* parent)
    : QObject(parent), m_engine(new MediaEngine(options, this)), m_timeShift(new TimeShift(m_engine, this)),
      m_settings(settings), m_session(new SessionLink(m_engine, this)) {
    // The desktop's media controls show this player while it plays.
    connect(this, &LivePlayerModel::inputsChanged, this, [this] {
        m_session->setInfo({MediaSession::Kind::Live, m_channelId, m_provider.value(u"id"_s).toString(),
                            m_channelName, m_programmeTitle, m_channelIcon});
    });
    m_startTimer.setSingleShot(true);
    // With an interval of 0 the timer fires once control is back in the event loop, after all
    // setters called in the same turn.
    m_startTimer.setInterval(0);
    connect(&m_startTimer, &QTimer::timeout, this, [this] { QCoro::connect(start(this), this, [] {}); });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { m_engine->reload(false); });

    const auto loaded = [this] {
        // The library path's "playlist or fragment loaded": the error streak is over.
        if (m_nativePath)
            return;
        // Only the streak of network errors ends here; decode errors keep counting until the next
        // start(). Clearing the message leaves the loading flag as it is.
        m_networkErrors = 0;
        if (!m_error.isEmpty())
            setStatus(m_loading, QString());
    };
    connect(m_engine, &MediaEngine::metadataLoaded, this, [this, loaded] {
        loaded();
        reportResolution();
        if (!m_nativePath)
            reportStats();
        m_engine->play();
    });
    connect(m_engine, &MediaEngine::progress, this, loaded);
    connect(m_engine, &MediaEngine::resized, this, &LivePlayerModel::reportResolution);
    connect(m_engine, &MediaEngine::canPlay, this, [this] {
        // Passing m_error back keeps a shown message: being able to play ends the loading state,
        // but clearing the error is left to loaded().
        setStatus(false, m_error);
        reportResolution();
        m_engine->play();
    });
    connect(m_engine, &MediaEngine::playing, this, [this, loaded] {
        loaded();
        setStatus(false, m_error);
        reportResolution();
    });
    connect(m_engine, &MediaEngine::variantSwitched, this, [this] {
        reportStats();
        reportResolution();
    });
    connect(m_engine, &MediaEngine::streamInfoChanged, this, &LivePlayerModel::reportStats);
    connect(m_engine, &MediaEngine::failed, this, &LivePlayerModel::onFailed);
    // A live stream does not end by itself: the provider dropped it.
    connect(m_engine, &MediaEngine::ended, this,
            [this] { onFailed(MediaEngine::ErrorKind::Network, u"the stream ended"_s); });
    scheduleStart();
}

void LivePlayerModel::setSettings(Settings* settings) {
    if (settings == m_settings)
        return;
    // New settings do not restart playback. The next start() reads the time-shift values from
    // them, but the engine preference is no longer read once m_engineInUse is set.
    m_settings = settings;
    emit inputsChanged();
}

QString LivePlayerModel::storedPreference(Settings* settings) {
    return settings ? settings->playbackEngine() : u"auto"_s;
}

QString LivePlayerModel::loadingText() const {
    return u"Loading %1\u2026"_s.arg(m_channelName);
}

// Setting an equal value does nothing, so a repeated assignment does not interrupt playback. A
// real change of any of these inputs, the name included, opens the stream anew.
#define KELORA_INPUT(setter, member, type)                                                                   \
    void LivePlayerModel::setter(const type& value) {                                                        \
        if (member == value)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        emit inputsChanged();                                                                                \
        scheduleStart();                                                                                     \
    }
KELORA_INPUT(setProvider, m_provider, QVariantMap)
KELORA_INPUT(setChannelId, m_channelId, QString)
KELORA_INPUT(setChannelName, m_channelName, QString)
KELORA_INPUT(setChannelUrl, m_channelUrl, QString)
#undef KELORA_INPUT

void LivePlayerModel::setChannelIcon(const QString& icon) {
    if (icon == m_channelIcon)
        return;
    // The icon, like the programme title, only feeds the media controls, so no restart follows.
    m_channelIcon = icon;
    emit inputsChanged();
}

void LivePlayerModel::setProgrammeTitle(const QString& title) {
    if (title == m_programmeTitle)
        return;
    m_programmeTitle = title;
    emit inputsChanged();
}

void LivePlayerModel::setFullscreen(bool on) {
    if (on == m_fullscreen)
        return;
    m_fullscreen = on;
    emit inputsChanged();
    scheduleStart();
}

// Inputs set together (as QML does when it creates the player) start one run.
void LivePlayerModel::scheduleStart() {
    m_startTimer.start();
}

// Static, with a guarded pointer, because the model may be destroyed while the URL is awaited; a
// member coroutine would resume with a dangling this.
QCoro::Task<void> LivePlayerModel::start(QPointer<LivePlayerModel> self) {
    // If channel A waits as run 1 and channel B starts run 2, A finds 1 != 2 when it resumes and
    // leaves without touching the engine.
    const quint64 run = ++self->m_run;
    // Read once, when the player starts for the first time.
    if (self->m_engineInUse.isEmpty()) {
        self->m_engineInUse = storedPreference(self->m_settings);
        emit self->statusChanged();
    }
    // A reload still pending from the previous run would otherwise fire into this one.
    self->m_retryTimer.stop();
    self->m_engine->stop();
    // m_engineInUse is not reset with the counters, so a move to "native" after decode errors also
    // holds for later channels.
    self->m_networkErrors = 0;
    self->m_decodeErrors = 0;
    self->m_nativeErrorShown = false;
    self->setStatus(true, QString());
    std::optional<ProviderRecord> provider;
    if (!self->m_provider.isEmpty())
        provider = ProviderRecord::fromJson(QJsonObject::fromVariantMap(self->m_provider));
    const QString url = co_await liveStreamUrl(provider, self->m_channelId, self->m_channelUrl);
    // self is tested first, as reading m_run through a cleared pointer would crash.
    if (!self || self->m_run != run)
        co_return;
    if (url.isEmpty()) {
        self->setStatus(false, u"No stream URL"_s);
        co_return;
    }
    // mpv plays HLS by itself, so "native" is always possible and the tuned path always supported.
    self->m_nativePath = self->m_engineInUse == QLatin1String("native");
    // The native path outranks full screen in the choice of profile, yet the time-shift buffer
    // below is added to either.
    PlaybackProfile profile = self->m_nativePath   ? PlaybackProfile::native()
                              : self->m_fullscreen ? PlaybackProfile::liveOverlay()
                                                   : PlaybackProfile::liveStrip();
    // Only full screen keeps a time-shift buffer: the strip's previews change too often to be
    // worth the disk, and going full screen opens the stream anew anyway.
    if (self->m_fullscreen) {
        const int minutes =
            self->m_settings ? self->m_settings->timeShiftMinutes() : Settings::defaultTimeShiftMinutes;
        const int mib =
            self->m_settings ? self->m_settings->timeShiftSizeMiB() : Settings::defaultTimeShiftSizeMiB;
        const QString dir = self->m_timeShiftDir.isEmpty() ? AppPaths::timeShiftDir() : self->m_timeShiftDir;
        profile.timeShift = TimeShift::bufferFor(minutes, dir);
        self->m_timeShift->setWindowSeconds(minutes * 60.0);
        // Widened before the shift: 512 MiB gives 536870912 bytes, while 2048 MiB would already
        // overflow an int.
        self->m_timeShift->setSizeBytes(qint64(mib) << 20);
    }
    // Called for the strip as well, so that leaving full screen turns time-shift off.
    self->m_timeShift->setEnabled(self->m_fullscreen);
    self->m_engine->setProfile(profile);
    self->m_engine->load(url);
}

void LivePlayerModel::setStatus(bool loading, const QString& error) {
    if (loading == m_loading && error == m_error)
        return;
    m_loading = loading;
    m_error = error;
    emit statusChanged();
}

void LivePlayerModel::reportResolution() {
    // The size can still be empty when this is called, and then nothing is reported.
    const QSize s = m_engine->videoSize();
    if (s.width() > 0 && s.height() > 0)
        emit streamStatsChange(
            QVariantMap{{"resolution", StreamStats::resolutionText(s.width(), s.height())}});
}

void LivePlayerModel::reportStats() {
    const StreamStats stats = StreamStats::of(*m_engine);
    if (!stats.isEmpty())
        emit streamStatsChange(stats.toJson().toVariantMap());
}

void LivePlayerModel::onFailed(MediaEngine::ErrorKind kind, const QString& details) {
    if (m_nativePath) {
        // On this path the model does not reload; the first failure is shown and later ones are
        // ignored until the next start().
        if (!m_nativeErrorShown) {
            m_nativeErrorShown = true;
            setStatus(false, u"Failed to load stream"_s);
        }
        return;
    }
    // Decode failures on the tuned path: the second one moves this player to mpv's defaults.
    if (kind == MediaEngine::ErrorKind::Media && m_engineInUse != QLatin1String("streamkit")) {
        // The first decode failure falls through to a plain reload. The second returns early,
        // because the new run loads the stream itself. Under "streamkit" this is skipped, so every
        // decode failure reloads.
        if (++m_decodeErrors >= 2) {
            m_engineInUse = u"native"_s;
            emit statusChanged();
            scheduleStart();
            return;
        }
    }
    switch (kind) {
    case MediaEngine::ErrorKind::Network:
        // Counted before restartLoading(), which derives the delay from it. The first three
        // failures in a row are retried silently; from the fourth on the message shows while
        // retries go on.
        ++m_networkErrors;
        restartLoading();
        if (m_networkErrors > 3)
            setStatus(m_loading, u"Network error loading stream: "_s + details);
        return;
    case MediaEngine::ErrorKind::Media:
        restartLoading();
        return;
    case MediaEngine::ErrorKind::Other:
        // A pending retry must be cancelled too, or it would reload the stream just stopped.
        m_retryTimer.stop();
        m_engine->stop();
        setStatus(false, u"Stream error: "_s + details);
        return;
    }
}

// The next attempt waits a little longer after each failure in a row, so that a dead server is
// not asked many times a second.
void LivePlayerModel::restartLoading() {
    // With the default 1000 ms the waits are 1, 2, 3, 4 and then 5 seconds for each further
    // failure. The lower bound of 1 serves decode errors, which may come with no network error
    // counted and would otherwise reload at once. Restarting the timer leaves one reload pending
    // at a time.
    m_retryTimer.start(m_retryDelayMs * std::clamp(m_networkErrors, 1, 5));
}

} // namespace kelora
