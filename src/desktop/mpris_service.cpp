/*
 * Publishes the media session's active player over D-Bus and carries the desktop's commands back.
 * A change in the session leads to attach(), which watches the current engine; that engine's
 * signals and attach() itself lead to notifyChanged(), which announces only what differs from
 * m_sent. Calls from the bus arrive at the two adaptors, which hand them to the service, and it
 * acts on the engine or passes them to the session. Engine times are in seconds and bus times in
 * microseconds. Cover pictures are copied from the QML disk cache by a free function.
 */
#include "mpris_service.h"

#include "downloads/picture_access.h"
#include "platform/app_paths.h"
#include "player/media_engine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QNetworkDiskCache>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
constexpr double microseconds = 1e6;
const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_s;

bool seekable(MediaSession::Kind kind) {
    return kind == MediaSession::Kind::Movie || kind == MediaSession::Kind::Episode ||
           kind == MediaSession::Kind::Catchup;
}

QString kindText(MediaSession::Kind kind) {
    switch (kind) {
    case MediaSession::Kind::Live:
        return u"live"_s;
    case MediaSession::Kind::Movie:
        return u"movie"_s;
    case MediaSession::Kind::Episode:
        return u"episode"_s;
    case MediaSession::Kind::Catchup:
        return u"catchup"_s;
    case MediaSession::Kind::None:
        break;
    }
    return u"none"_s;
}
} // namespace

MprisService::MprisService(MediaSession* session, QDBusConnection bus,
                           std::function<QString(const QString&)> artFile, QObject* parent)
    : QObject(parent), m_session(session), m_bus(std::move(bus)), m_artFile(std::move(artFile)) {
    // The adaptors are children of this object, which owns them. ExportAdaptors below puts their
    // interfaces on the bus, not this object's own methods.
    new mpris::RootAdaptor(this);
    new mpris::PlayerAdaptor(this);
    if (m_bus.isConnected() &&
        m_bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors)) {
        // A second running copy takes a name of its own, as the interface asks.
        m_registered = m_bus.registerService(QString::fromLatin1(serviceName)) ||
                       m_bus.registerService(QString::fromLatin1(serviceName) +
                                             u".instance%1"_s.arg(QCoreApplication::applicationPid()));
    }
    if (m_session)
        connect(m_session, &MediaSession::changed, this, &MprisService::attach);
    // An engine that plays already is picked up here, without waiting for the next change.
    attach();
}

MprisService::~MprisService() {
    if (m_registered) {
        // m_registered does not tell which of the two names was obtained, so both are given back;
        // the bus releases a name only for the connection that holds it.
        m_bus.unregisterService(QString::fromLatin1(serviceName));
        m_bus.unregisterService(QString::fromLatin1(serviceName) +
                                u".instance%1"_s.arg(QCoreApplication::applicationPid()));
    }
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
}

void MprisService::attach() {
    m_watch.follow(m_session ? m_session->engine() : nullptr,
                   {&MediaEngine::stateChanged, &MediaEngine::pausedChanged, &MediaEngine::volumeChanged,
                    &MediaEngine::durationChanged},
                   this, &MprisService::notifyChanged);
    // Runs even when the engine is the same one, because the session also reports a change of
    // title, programme or picture alone.
    notifyChanged();
}

QString MprisService::playbackStatus() const {
    if (!m_watch.get())
        return u"Stopped"_s;
    switch (m_watch.get()->state()) {
    case MediaEngine::State::Idle:
    case MediaEngine::State::Ended:
    case MediaEngine::State::Failed:
        return u"Stopped"_s;
    case MediaEngine::State::Paused:
        return u"Paused"_s;
    case MediaEngine::State::Loading:
    case MediaEngine::State::Buffering:
    case MediaEngine::State::Playing:
        break;
    }
    // The pause flag counts while loading and buffering too: a stream paused before its first
    // frame reads "Paused", not "Playing".
    return m_watch.get()->isPaused() ? u"Paused"_s : u"Playing"_s;
}

QDBusObjectPath MprisService::trackId() const {
    const MediaSession::Info info = m_session ? m_session->info() : MediaSession::Info{};
    if (!m_watch.get() || info.kind == MediaSession::Kind::None)
        return QDBusObjectPath(u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s);
    // Object paths allow only [A-Za-z0-9_]: provider ids and keys are hashed.
    const QByteArray key =
        QCryptographicHash::hash((info.playlistId + u'\n' + info.id).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(20);
    return QDBusObjectPath(
        u"/com/tovin/kelora/track/%1/%2"_s.arg(kindText(info.kind), QString::fromLatin1(key)));
}

QVariantMap MprisService::metadata() const {
    const MediaSession::Info info = m_session ? m_session->info() : MediaSession::Info{};
    QVariantMap m;
    // Set even when nothing plays, with the NoTrack path as its value.
    m.insert(u"mpris:trackid"_s, QVariant::fromValue(trackId()));
    if (!m_watch.get() || info.kind == MediaSession::Kind::None)
        return m;
    // A channel shows as the title with what it shows now as the artist line, the way desktops
    // show a radio station's current song.
    m.insert(u"xesam:title"_s, info.title);
    // MPRIS defines the artist as a list of strings, hence the list of one.
    if (!info.programme.isEmpty())
        m.insert(u"xesam:artist"_s, QStringList{info.programme});
    if (!info.artUrl.isEmpty() && m_artFile) {
        if (const QString file = m_artFile(info.artUrl); !file.isEmpty())
            m.insert(u"mpris:artUrl"_s, file);
    }
    // A live channel gets no length, even if its engine reports a duration.
    if (seekable(info.kind) && m_watch.get()->hasDuration())
        m.insert(u"mpris:length"_s, qlonglong(std::llround(m_watch.get()->duration() * microseconds)));
    return m;
}

qlonglong MprisService::position() const {
    if (!m_watch.get() || !seekable(m_session ? m_session->info().kind : MediaSession::Kind::None))
        return 0;
    // 12.5 seconds become 12500000.
    return qlonglong(std::llround(m_watch.get()->position() * microseconds));
}

double MprisService::volume() const {
    if (!m_watch.get())
        return 1.0;
    // The engine counts in percent and the bus from 0 to 1: 40 reads as 0.4, and an engine volume
    // of 130 is reported as 1.0. Muted reads as 0, whatever volume is set beneath it.
    return m_watch.get()->isMuted() ? 0.0 : std::clamp(m_watch.get()->volume() / 100.0, 0.0, 1.0);
}

void MprisService::setVolume(double volume) {
    // NaN has to be stopped here, because std::clamp would let it through to the engine.
    if (!m_watch.get() || !std::isfinite(volume))
        return;
    // While muted, volume() would go on answering 0 whatever is set, so a new volume also ends the
    // mute.
    m_watch.get()->setMuted(false);
    m_watch.get()->setVolume(std::clamp(volume, 0.0, 1.0) * 100.0);
}

bool MprisService::canGoNext() const {
    const auto kind = m_session ? m_session->info().kind : MediaSession::Kind::None;
    // Movies and catch-up have no neighbour to go to. canGoPrevious() gives the same answer, so
    // both directions are offered or neither is.
    return m_watch.get() && (kind == MediaSession::Kind::Live || kind == MediaSession::Kind::Episode);
}

bool MprisService::canPlay() const {
    return m_watch.get() != nullptr;
}

bool MprisService::canSeek() const {
    return m_watch.get() && seekable(m_session->info().kind) && m_watch.get()->hasDuration();
}

void MprisService::play() {
    if (m_watch.get())
        m_watch.get()->play();
}

void MprisService::pause() {
    if (m_watch.get())
        m_watch.get()->pause();
}

void MprisService::playPause() {
    if (m_watch.get())
        m_watch.get()->togglePause();
}

void MprisService::stop() {
    if (m_session)
        m_session->stop();
}

void MprisService::next() {
    if (m_session && canGoNext())
        m_session->next();
}

void MprisService::previous() {
    if (m_session && canGoPrevious())
        m_session->previous();
}

// Moves relative to the current position. At 100 s of 120 s, an offset of -150000000 goes to 0,
// while +30000000 gives 130 s, beyond the end, and acts as "next"; for a movie that does nothing,
// since canGoNext() is false.
void MprisService::seek(qlonglong offsetMicroseconds) {
    if (!canSeek())
        return;
    const double target =
        std::max(0.0, m_watch.get()->position() + double(offsetMicroseconds) / microseconds);
    if (target > m_watch.get()->duration()) {
        next();
        return;
    }
    m_watch.get()->seek(target);
    // The signal belongs to the adaptor, which relays it to the bus. Position is not among the
    // announced properties, so this is how clients learn of a jump.
    emit findChild<mpris::PlayerAdaptor*>()->Seeked(qlonglong(std::llround(target * microseconds)));
}

void MprisService::setPosition(const QDBusObjectPath& track, qlonglong positionMicroseconds) {
    // A request for another track than the one playing is ignored, as the interface says.
    if (!canSeek() || track != trackId() || positionMicroseconds < 0)
        return;
    const double target = double(positionMicroseconds) / microseconds;
    // Unlike a relative seek, an absolute position beyond the end is dropped and does not skip to
    // the next item.
    if (target > m_watch.get()->duration())
        return;
    m_watch.get()->seek(target);
    emit findChild<mpris::PlayerAdaptor*>()->Seeked(positionMicroseconds);
}

void MprisService::raise() {
    if (m_session)
        m_session->raise();
}

QVariantMap MprisService::playerProperties() const {
    // The properties compared and announced by notifyChanged(). Position stays out: it moves all
    // the time, and clients read it when they need it.
    return {{u"PlaybackStatus"_s, playbackStatus()},
            {u"Metadata"_s, metadata()},
            {u"Volume"_s, volume()},
            {u"CanGoNext"_s, canGoNext()},
            {u"CanGoPrevious"_s, canGoPrevious()},
            {u"CanPlay"_s, canPlay()},
            {u"CanPause"_s, canPause()},
            {u"CanSeek"_s, canSeek()}};
}

void MprisService::notifyChanged() {
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    // m_sent starts empty, so the first pass counts every property as changed. Later a pause, for
    // one, sends PlaybackStatus alone.
    for (auto it = now.begin(); it != now.end(); ++it)
        if (m_sent.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_sent = now;
    if (!changed.isEmpty())
        emitPropertiesChanged(playerInterface, changed);
}

void MprisService::emitPropertiesChanged(const QString& interface, const QVariantMap& changed) {
    if (!m_registered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    // The last argument lists properties whose value a client would have to fetch again; it is
    // empty because the new values are sent along.
    signal << interface << changed << QStringList();
    m_bus.send(signal);
}

QString cachedArtFile(const QString& cacheDir, const QString& url) {
    if (url.isEmpty() || !validatePictureUrl(url))
        return {};
    // The name depends on the address alone, so a second request ends at the file check below
    // without searching the caches. A copy already made is not refreshed when the picture behind
    // the same address changes.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    const QString artDir = cacheDir + u"/desktop-art"_s;
    const QString path = artDir + u'/' + name;
    if (QFile::exists(path))
        return QUrl::fromLocalFile(path).toString();
    // Each QML engine keeps its own numbered cache folder below cacheDir.
    const QStringList folders = QDir(cacheDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        // This folder holds the finished copies, not a network cache.
        if (folder == QLatin1String("desktop-art"))
            continue;
        QNetworkDiskCache cache;
        cache.setCacheDirectory(cacheDir + u'/' + folder);
        // The cache hands over a device that the caller must delete.
        std::unique_ptr<QIODevice> data(cache.data(QUrl(url)));
        if (!data)
            continue;
        // One byte more than allowed is asked for, so that a picture of exactly maxBytes passes
        // and a longer one is noticed without being read whole.
        const QByteArray bytes = data->read(PictureAccessFactory::maxBytes + 1);
        // A cached picture that is empty or too large ends the search; later folders are not
        // tried.
        if (bytes.isEmpty() || bytes.size() > PictureAccessFactory::maxBytes)
            return {};
        QDir().mkpath(artDir);
        // QSaveFile puts the file in place only on commit, so a failed write leaves no partial
        // picture for the existence check to accept next time.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            return {};
        return QUrl::fromLocalFile(path).toString();
    }
    return {};
}

namespace mpris {

RootAdaptor::RootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}

QString RootAdaptor::identity() const {
    return QString::fromLatin1(app::productName);
}

QString RootAdaptor::desktopEntry() const {
    // Desktops look up the .desktop file by this value, so the identifier has to match that file's
    // name without its suffix.
    return QString::fromLatin1(app::identifier);
}

void RootAdaptor::Raise() {
    m_service->raise();
}

PlayerAdaptor::PlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}

} // namespace mpris

} // namespace kelora
