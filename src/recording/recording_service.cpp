/*
 * Runs recordings of live channels from request to finished file, and keeps the in-memory list,
 * the store and the list model in step. A request is resolved to a stream address and a connection
 * limit, checked against what the provider already has in use, and handed to a StreamRecorder,
 * whose finished signal settles the final state. Planned recordings wait in the list until the
 * timer finds them due, and a refused start is tried again until its end time. Ids whose address
 * is still being worked out sit in m_starting, which counts them as connections and keeps the
 * timer and cancelling away from them. The coroutines hold a QPointer to the service and test it
 * after a wait before they touch its members.
 */
#include "recording_service.h"

#include "catalog/provider_data.h"
#include "downloads/client/download_record.h"
#include "platform/app_paths.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "provider/stream_urls.h"
#include "stream_recorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <QUuid>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// The service created last. The QPointer turns null when that service is destroyed, so instance()
// does not return a dangling pointer.
QPointer<RecordingService> current;

// Rank in the list: running first, then planned, then everything that has ended.
int order(const Recording& r) {
    switch (r.state) {
    case Recording::State::Recording:
        return 0;
    case Recording::State::Scheduled:
        return 1;
    default:
        return 2;
    }
}

const QString diagArea = u"recordings"_s;
} // namespace

// ---- the list -------------------------------------------------------------------------------

void RecordingListModel::setRecordings(QList<Recording> list) {
    // The sort is stable, so recordings with equal times keep their order between updates and the
    // comparison of ids below does not see moved rows without cause.
    std::stable_sort(list.begin(), list.end(), [](const Recording& a, const Recording& b) {
        if (order(a) != order(b))
            return order(a) < order(b);
        // Ended recordings come newest first. One that was missed has endedAt 0, so the larger of
        // the two times falls back to its planned end instead of sinking it to the bottom.
        if (order(a) == 2)
            return std::max(a.endedAt, a.endAt) > std::max(b.endedAt, b.endAt);
        // Running and planned recordings come in the order of their start, the next one due first.
        return a.startAt < b.startAt;
    });
    // Compares ids position by position. An added, removed or moved recording makes the rows
    // differ and leads to a full reset.
    bool sameRows = list.size() == m_list.size();
    for (qsizetype i = 0; sameRows && i < list.size(); ++i)
        sameRows = list[i].id == m_list[i].id;
    if (!sameRows) {
        beginResetModel();
        m_list = std::move(list);
        endResetModel();
        return;
    }
    // The same rows: only their contents moved on (a running recording's size), which keeps the
    // view's delegates and focus.
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A row that did not change sends no signal, so a growing recording redraws its own row
        // and not the whole list.
        if (list[i] == m_list[i] && list[i].waiting == m_list[i].waiting)
            continue;
        m_list[i] = list[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int RecordingListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_list.size());
}

// Shows the times the recorder works with, margins included. A programme from 20:00 to 21:00 with
// 2 minutes early and 5 late reads 19:58 – 21:05.
QString RecordingListModel::whenText(const Recording& r) {
    const QLocale locale;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(r.startAt).toLocalTime();
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(r.endAt).toLocalTime();
    // The locale's short time, without seconds where it has them.
    QString clock = locale.timeFormat(QLocale::ShortFormat);
    clock.remove(u":ss"_s).remove(u".ss"_s);
    return u"%1, %2 – %3"_s.arg(locale.toString(start, u"ddd d MMM"_s), locale.toString(start.time(), clock),
                                locale.toString(end.time(), clock));
}

// A waiting recording gets a general text here, whatever holds it up; the exact reason is given by
// ErrorRole.
QString RecordingListModel::statusText(const Recording& r) {
    const QString size = downloads::formatBytes(r.bytes);
    switch (r.state) {
    case Recording::State::Scheduled:
        return r.waiting.isEmpty() ? u"Scheduled"_s : u"Waiting for a free connection"_s;
    case Recording::State::Recording:
        return u"Recording  ·  "_s + size;
    case Recording::State::Done:
        return u"Recorded  ·  "_s + size;
    case Recording::State::Incomplete:
        return u"Incomplete  ·  "_s + size;
    case Recording::State::Failed:
        return u"Failed"_s;
    }
    return {};
}

QVariant RecordingListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_list.size())
        return {};
    const Recording& r = m_list.at(index.row());
    switch (role) {
    case IdRole:
        return r.id;
    case TitleRole:
        return r.title.isEmpty() ? r.channelName : r.title;
    case ChannelRole:
        return r.channelName;
    case WhenRole:
        return whenText(r);
    case StateRole:
        return Recording::stateText(r.state);
    case StatusRole:
        return statusText(r);
    case ErrorRole:
        // While planned, the reason for waiting takes the place of the error, which is set when a
        // recording ends badly.
        return r.state == Recording::State::Scheduled ? r.waiting : r.error;
    case CanStopRole:
        return r.state == Recording::State::Recording;
    case CanCancelRole:
        return r.state == Recording::State::Scheduled;
    case CanPlayRole:
        // Judged by the size last seen, without a look at the disk on every redraw. fileUrl()
        // checks that the file is really there.
        return (r.state == Recording::State::Done || r.state == Recording::State::Incomplete) && r.bytes > 0;
    default:
        return {};
    }
}

// The names by which a view's delegates read the roles, so renaming one here means changing the
// delegates too.
QHash<int, QByteArray> RecordingListModel::roleNames() const {
    return {{IdRole, "recordingId"}, {TitleRole, "title"},     {ChannelRole, "channelName"},
            {WhenRole, "whenText"},  {StateRole, "state"},     {StatusRole, "statusText"},
            {ErrorRole, "error"},    {CanStopRole, "canStop"}, {CanCancelRole, "canCancel"},
            {CanPlayRole, "canPlay"}};
}

// ---- requests -------------------------------------------------------------------------------

RecordingService::Request RecordingService::Request::fromMap(const QVariantMap& m) {
    // Takes the loosely filled maps of the callers. Missing keys turn into empty texts and zeros,
    // which startNow() and schedule() then check.
    Request r;
    r.playlistId = m.value(u"playlistId"_s).toString();
    r.providerName = m.value(u"providerName"_s).toString();
    r.provider = QJsonObject::fromVariantMap(m.value(u"provider"_s).toMap());
    r.channelId = m.value(u"channelId"_s).toString();
    if (r.channelId.isEmpty())
        r.channelId = m.value(u"streamId"_s).toString();
    // "stream_123" becomes "123", the bare key under which the recording is kept and compared; 7
    // is the length of the prefix.
    if (r.channelId.startsWith(u"stream_"_s))
        r.channelId = r.channelId.mid(7);
    r.channelName = m.value(u"channelName"_s).toString();
    r.channelUrl = m.value(u"channelUrl"_s).toString();
    r.title = m.value(u"title"_s).toString();
    // Start and stop are seconds, while a Recording holds milliseconds, hence the factor 1000
    // wherever the two meet.
    r.start = qint64(m.value(u"start"_s).toDouble());
    r.stop = qint64(m.value(u"stop"_s).toDouble());
    r.minutes = m.value(u"minutes"_s).toInt();
    // The provider record fills in an id or a name that the map did not give on its own.
    if (r.playlistId.isEmpty())
        r.playlistId = r.provider.value("id"_L1).toString();
    if (r.providerName.isEmpty())
        r.providerName = r.provider.value("name"_L1).toString();
    return r;
}

// ---- the service ----------------------------------------------------------------------------

RecordingService::RecordingService(Settings* settings, QObject* parent)
    : RecordingService(settings, Options{}, parent) {}

// m_directory and m_store are built from m_options, so m_options has to be declared before them in
// the class.
RecordingService::RecordingService(Settings* settings, Options options, QObject* parent)
    : QObject(parent), m_settings(settings), m_options(std::move(options)),
      m_directory(m_options.directory.isEmpty() ? AppPaths::downloadsDir() : m_options.directory),
      m_store(m_options.storePath) {
    current = this;
    // With Settings present the margins live there, and its signal is passed on as the service's
    // own. The setters therefore emit nothing themselves in that case.
    if (m_settings)
        connect(m_settings, &Settings::recordingMarginsChanged, this, &RecordingService::marginsChanged);
    m_timer.setInterval(m_options.tickMs);
    connect(&m_timer, &QTimer::timeout, this, &RecordingService::tick);
    m_timer.start();
    // Reading the store finishes later. Ticks may come before that, but m_loaded keeps them from
    // starting anything planned until the stored list is in.
    load();
}

// The recorders have the service as parent, but QObject's own clean-up would reach them only after
// m_recorders and the other members are gone.
RecordingService::~RecordingService() {
    // Recorders close their files as they go; the store still says "recording", which the next
    // start reads as an interrupted recording.
    for (StreamRecorder* recorder : std::as_const(m_recorders))
        delete recorder;
    m_recorders.clear();
}

RecordingService* RecordingService::instance() {
    return current;
}

// Every time decision goes through here, so a clock given in the options moves the whole service.
qint64 RecordingService::now() const {
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

int RecordingService::runningCount() const {
    // Counts recordings whose recorder runs. Those still working out their address are left out
    // here, while useOf() includes them.
    return int(std::count_if(m_recordings.cbegin(), m_recordings.cend(),
                             [](const Recording& r) { return r.state == Recording::State::Recording; }));
}

// The margin is read when a recording is made and becomes part of its start time. Changing it
// later does not move what is already planned.
int RecordingService::startEarlyMinutes() const {
    return m_settings ? m_settings->recordingStartEarlyMinutes() : m_ownEarly;
}

void RecordingService::setStartEarlyMinutes(int minutes) {
    if (m_settings) {
        m_settings->setRecordingStartEarlyMinutes(minutes);
    } else if (m_ownEarly != minutes) {
        m_ownEarly = minutes;
        emit marginsChanged();
    }
}

int RecordingService::stopLateMinutes() const {
    return m_settings ? m_settings->recordingStopLateMinutes() : m_ownLate;
}

void RecordingService::setStopLateMinutes(int minutes) {
    if (m_settings) {
        m_settings->setRecordingStopLateMinutes(minutes);
    } else if (m_ownLate != minutes) {
        m_ownLate = minutes;
        emit marginsChanged();
    }
}

// The pointer leads into m_recordings and holds only until the list changes, so look the id up
// again after a wait or a removal.
const Recording* RecordingService::find(const QString& id) const {
    for (const Recording& r : m_recordings)
        if (r.id == id)
            return &r;
    return nullptr;
}

// The non-const loop detaches the list from shared copies, such as the snapshot in tick(), before
// a pointer is given out. Writing through it leaves those copies as they were.
Recording* RecordingService::findMutable(const QString& id) {
    for (Recording& r : m_recordings)
        if (r.id == id)
            return &r;
    return nullptr;
}

QString RecordingService::pathOf(const Recording& r) const {
    return r.hasFile() ? QDir(m_directory).filePath(r.fileName) : QString();
}

// The stored recordings, with what happened while the app was away: one that was running is
// incomplete (its file keeps what arrived), one whose time passed was missed.
void RecordingService::load() {
    QCoro::connect(m_store.all(), this, [this](const Result<QList<Recording>>& loaded) {
        if (!loaded) {
            diag::warn(diagArea, u"failed to read the recordings: "_s + loaded.error());
        } else {
            const qint64 t = now();
            for (Recording r : loaded.value()) {
                // A recording may have been added while the store was being read. The one in
                // memory is newer and wins over its stored copy.
                if (find(r.id))
                    continue;
                bool fixed = false;
                if (r.state == Recording::State::Recording) {
                    // A missing file has size 0, which makes the recording failed rather than
                    // incomplete.
                    r.bytes = QFileInfo(pathOf(r)).size();
                    r.state = r.bytes > 0 ? Recording::State::Incomplete : Recording::State::Failed;
                    r.error = u"The app closed while recording"_s;
                    // The moment the interruption was noticed, since the real one is not known.
                    r.endedAt = t;
                    fixed = true;
                } else if (r.state == Recording::State::Scheduled && r.endAt <= t) {
                    r.state = Recording::State::Failed;
                    r.error = u"Not recorded: the app was not running at the time"_s;
                    fixed = true;
                }
                m_recordings << r;
                // Written back, so that the next start finds an ended recording and does not date
                // the interruption anew.
                if (fixed)
                    QCoro::connect(m_store.put(r), this, [](const Status&) {});
            }
        }
        // Set after a failed read too; otherwise nothing planned in this run would ever start.
        m_loaded = true;
        publish();
        // Starts what is due without waiting for the timer. A recording planned from 20:00 to
        // 21:00 still gets its second half when the app opens at 20:30.
        tick();
    });
}

// The model is refreshed before the signal goes out, so listeners already find the new rows.
void RecordingService::publish() {
    ++m_revision;
    m_list.setRecordings(m_recordings);
    emit recordingsChanged();
}

// The list is published without waiting for the write. A failed write is logged, and the recording
// goes on in memory.
void RecordingService::changed(const Recording& r, bool store) {
    if (store) {
        QCoro::connect(m_store.put(r), this, [](const Status& s) {
            if (!s)
                diag::warn(diagArea, u"failed to store a recording: "_s + s.error());
        });
    }
    publish();
}

void RecordingService::setNotice(const QString& text) {
    if (m_notice == text)
        return;
    m_notice = text;
    emit noticeChanged();
}

void RecordingService::clearNotice() {
    setNotice({});
}

// Counts recordings that are running or about to. Two starts at the same time thus see each other,
// instead of both taking the last free connection.
recording::ConnectionUse RecordingService::useOf(const QString& playlistId) const {
    recording::ConnectionUse use;
    // Without a playback callback, nothing counts as playing.
    use.playing = m_playing ? m_playing(playlistId) : 0;
    for (const Recording& r : m_recordings)
        if (r.playlistId == playlistId &&
            (r.state == Recording::State::Recording || m_starting.contains(r.id)))
            ++use.recordings;
    return use;
}

QCoro::Task<std::optional<int>> RecordingService::limitOf(QString playlistId, ProviderRecord provider) {
    QPointer<RecordingService> self(this);
    // A lookup by iterator tells a stored none from a provider that was not asked yet, so a stored
    // answer of either kind spares another login.
    if (const auto it = m_limits.constFind(playlistId); it != m_limits.constEnd())
        co_return *it;
    const std::optional<int> limit = co_await recording::panelConnectionLimit(provider);
    if (self)
        self->m_limits.insert(playlistId, limit);
    co_return limit;
}

// Turns a request into what a start needs: the stream address, the provider's name for messages
// and its connection limit. Planning calls it as well, to learn the limit and to refuse a channel
// that has no address.
QCoro::Task<Result<RecordingService::Target>> RecordingService::resolve(Request request) {
    using R = Result<Target>;
    // A resolver from the options replaces all the steps below, the limit included.
    if (m_options.resolver)
        co_return co_await m_options.resolver(request);
    QPointer<RecordingService> self(this);
    QJsonObject record = request.provider;
    // A record without an address cannot lead to a stream, so the stored provider is read instead.
    // That is also the way for recordings planned in an earlier run, whose requests carry no
    // provider.
    if (record.isEmpty() || !record.contains("url"_L1)) {
        const auto meta = co_await catalog::getMeta(request.playlistId);
        if (!meta)
            co_return R::fail(u"The provider of this channel is no longer there"_s);
        record = meta->toJson();
    }
    const ProviderRecord provider = ProviderRecord::fromJson(record);
    QString channelUrl = request.channelUrl;
    // A playlist channel's address cannot be built from its id, so it is looked up in the
    // provider's live channels.
    if (channelUrl.isEmpty() && provider.isM3u()) {
        const QJsonArray streams = co_await catalog::getStreams(request.playlistId, ContentType::Live);
        for (const QJsonValue& v : streams) {
            const QJsonObject o = v.toObject();
            const QJsonValue id = o.value("stream_id"_L1);
            // The id may be stored as text or as a number; both 42 and "42" match the channel
            // "42".
            if ((id.isString() ? id.toString() : QString::number(id.toInteger())) == request.channelId) {
                channelUrl = o.value("url"_L1).toString();
                break;
            }
        }
    }
    Target target;
    target.url = co_await liveStreamUrl(provider, request.channelId, channelUrl);
    target.providerName = request.providerName.isEmpty() ? provider.name : request.providerName;
    if (target.url.isEmpty())
        co_return R::fail(u"No stream URL"_s);
    if (!self)
        co_return R::fail(u"The app is closing"_s);
    // Asked last because it may need a login, which a channel without an address is not worth.
    target.limit = co_await self->limitOf(request.playlistId, provider);
    co_return R::ok(target);
}

QCoro::Task<Result<QString>> RecordingService::startNow(Request request) {
    using R = Result<QString>;
    QPointer<RecordingService> self(this);
    if (request.playlistId.isEmpty() || request.channelId.isEmpty())
        co_return R::fail(u"No channel to record"_s);
    const qint64 t = now();
    qint64 endAt = 0;
    // A programme on now sets the end. With start 1000 s, stop 4600 s, now 2,000,000 ms and 5
    // minutes late, endAt is 4,600,000 + 300,000 = 4,900,000 ms. A chosen length gets no margin:
    // 30 minutes end 1,800,000 ms after now.
    if (request.stop > 0 && request.stop * 1000 > t && request.start * 1000 <= t)
        endAt = request.stop * 1000 + qint64(stopLateMinutes()) * 60000;
    else if (request.minutes > 0)
        endAt = t + qint64(request.minutes) * 60000;
    else
        co_return R::fail(u"The guide shows nothing on now: choose how long to record"_s);
    if (request.stop * 1000 <= t || request.start * 1000 > t)
        request.title.clear(); // not the programme on now

    Recording r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.playlistId = request.playlistId;
    r.channelId = request.channelId;
    r.channelName = request.channelName;
    r.title = request.title;
    // Without a programme the moment of the request stands in, and it also dates the file name.
    r.programmeStart = request.title.isEmpty() ? t : request.start * 1000;
    r.startAt = t;
    r.endAt = endAt;
    // Counted as taking a connection while its address is worked out.
    m_starting.insert(r.id);
    // It is in the list as planned but not yet in the store, so a refused start leaves nothing
    // behind for the next run.
    m_recordings << r;
    const auto target = co_await resolve(request);
    if (!self)
        co_return R::fail(u"The app is closing"_s);
    // Taken out before useOf() is asked. Otherwise the recording would count itself, and a
    // provider with one connection would refuse it.
    m_starting.remove(r.id);
    const auto drop = [this, &r] {
        m_recordings.removeIf([&r](const Recording& x) { return x.id == r.id; });
    };
    if (!target) {
        drop();
        co_return R::fail(target.error());
    }
    const QString providerName = target.value().providerName;
    // Checked after the wait, because the limit is known only now and playback or other recordings
    // may have changed meanwhile.
    if (const auto refused = recording::refusal(providerName, target.value().limit, useOf(r.playlistId))) {
        drop();
        co_return R::fail(*refused);
    }
    // r is a separate copy. The entry in the list is looked up only now, since the list may have
    // grown or shrunk during the wait.
    Recording* live = findMutable(r.id);
    // Started right here, not by the next tick: the name and the recorder are made now.
    live->fileName = recording::uniqueFileName(
        m_directory, recording::fileNameFor(r.channelName, r.title, r.programmeStart));
    QDir().mkpath(m_directory);
    auto* recorder = new StreamRecorder(this);
    recorder->setStallTimeout(m_options.stallTimeoutMs);
    if (const auto failed = recorder->start(target.value().url, pathOf(*live))) {
        delete recorder;
        drop();
        co_return R::fail(u"Cannot record: "_s + *failed);
    }
    const QString id = r.id;
    connect(recorder, &StreamRecorder::finished, this,
            [this, id](bool interrupted, const QString& error) { onFinished(id, interrupted, error); });
    m_recorders.insert(id, recorder);
    live->state = Recording::State::Recording;
    live->startedAt = now();
    // From here on the store says "recording", by which load() recognises an interrupted recording
    // after a crash.
    changed(*live);
    emit recordingStarted(id);
    co_return R::ok(id);
}

QCoro::Task<Result<QString>> RecordingService::schedule(Request request) {
    using R = Result<QString>;
    QPointer<RecordingService> self(this);
    if (request.playlistId.isEmpty() || request.channelId.isEmpty())
        co_return R::fail(u"No channel to record"_s);
    const qint64 t = now();
    // Only a programme that has ended or has no sensible times is refused. One that is already
    // running may still be planned.
    if (request.start <= 0 || request.stop <= request.start || request.stop * 1000 <= t)
        co_return R::fail(u"This programme is over"_s);
    if (isScheduled(request.playlistId, request.channelId, request.start))
        co_return R::fail(u"This programme is already planned"_s);
    Recording r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.playlistId = request.playlistId;
    r.channelId = request.channelId;
    r.channelName = request.channelName;
    r.title = request.title;
    r.programmeStart = request.start * 1000;
    // Not earlier than now: a programme at 20:00 with 2 minutes early starts at 19:58, but when
    // asked for at 19:59 it starts at 19:59.
    r.startAt = std::max(t, request.start * 1000 - qint64(startEarlyMinutes()) * 60000);
    r.endAt = request.stop * 1000 + qint64(stopLateMinutes()) * 60000;

    const auto target = co_await resolve(request);
    if (!self)
        co_return R::fail(u"The app is closing"_s);
    if (!target)
        co_return R::fail(target.error());
    // Margins count in the overlap. With 5 minutes late and 2 early, a recording that runs to
    // 21:05 and one from 20:58 overlap although their programmes only meet at 21:00, and a limit
    // of 1 refuses the second.
    QList<QPair<qint64, qint64>> busy;
    for (const Recording& other : std::as_const(self->m_recordings))
        if (other.playlistId == r.playlistId && other.isActive())
            busy.append({other.startAt, other.endAt});
    const int overlapping = recording::peakOverlap(busy, r.startAt, r.endAt);
    if (const auto refused =
            recording::scheduleRefusal(target.value().providerName, target.value().limit, overlapping))
        co_return R::fail(*refused);
    self->m_recordings << r;
    // Kept for this run and filled before tick(), so that begin() finds the full request with its
    // provider and address. After a restart it has to make do with the stored fields.
    self->m_requests.insert(r.id, request);
    self->changed(r);
    self->tick(); // a programme that starts within the early margin starts now
    co_return R::ok(r.id);
}

void RecordingService::recordNow(const QVariantMap& request) {
    clearNotice();
    QPointer<RecordingService> self(this);
    // Both entry points for the interface report a failure through the notice, as nobody there
    // waits for the result.
    QCoro::connect(startNow(Request::fromMap(request)), this, [self](const Result<QString>& started) {
        if (self && !started)
            self->setNotice(started.error());
    });
}

void RecordingService::recordProgramme(const QVariantMap& programme) {
    clearNotice();
    QPointer<RecordingService> self(this);
    const Request request = Request::fromMap(programme);
    // A programme on now is recorded at once; a future one is planned.
    const bool onNow = request.start * 1000 <= now() && request.stop * 1000 > now();
    QCoro::connect(onNow ? startNow(request) : schedule(request), this, [self](const Result<QString>& done) {
        if (self && !done)
            self->setNotice(done.error());
    });
}

bool RecordingService::isRecording(const QString& playlistId, const QString& channelId) const {
    return std::any_of(m_recordings.cbegin(), m_recordings.cend(), [&](const Recording& r) {
        return r.state == Recording::State::Recording && r.playlistId == playlistId &&
               r.channelId == channelId;
    });
}

// Counts a running recording too, so that a programme being recorded cannot be planned a second
// time. The start is in seconds, as in the guide's requests.
bool RecordingService::isScheduled(const QString& playlistId, const QString& channelId, qint64 start) const {
    return std::any_of(m_recordings.cbegin(), m_recordings.cend(), [&](const Recording& r) {
        return r.isActive() && r.playlistId == playlistId && r.channelId == channelId &&
               r.programmeStart == start * 1000;
    });
}

void RecordingService::cancelProgramme(const QString& playlistId, const QString& channelId, qint64 start) {
    for (const Recording& r : std::as_const(m_recordings))
        if (r.state == Recording::State::Scheduled && r.playlistId == playlistId &&
            r.channelId == channelId && r.programmeStart == start * 1000) {
            cancel(r.id);
            return;
        }
}

// Only asks the recorder to stop. The state, the size and the store follow in onFinished(), and an
// id without a recorder is ignored.
void RecordingService::stop(const QString& id) {
    if (StreamRecorder* recorder = m_recorders.value(id))
        recorder->stop();
}

void RecordingService::stopChannel(const QString& playlistId, const QString& channelId) {
    for (const Recording& r : std::as_const(m_recordings))
        if (r.state == Recording::State::Recording && r.playlistId == playlistId && r.channelId == channelId)
            stop(r.id);
}

void RecordingService::cancel(const QString& id) {
    const Recording* r = find(id);
    // An id in m_starting cannot be cancelled, because startNow() relies on finding its entry in
    // the list after the wait.
    if (!r || r->state != Recording::State::Scheduled || m_starting.contains(id))
        return;
    m_recordings.removeIf([&id](const Recording& x) { return x.id == id; });
    m_requests.remove(id);
    QCoro::connect(m_store.remove(id), this, [](const Status&) {});
    publish();
}

void RecordingService::remove(const QString& id) {
    const Recording* r = find(id);
    if (!r)
        return;
    // A running recording must close its file first. The id is noted before stop(), so that
    // onFinished() sees it however soon it comes, and calls this method again once the recorder is
    // gone.
    if (m_recorders.contains(id)) {
        m_removeWhenStopped.insert(id);
        stop(id);
        return;
    }
    if (r->state == Recording::State::Scheduled) {
        cancel(id);
        return;
    }
    // The file goes first, while r still points to the entry that names it.
    if (r->hasFile())
        QFile::remove(pathOf(*r));
    m_recordings.removeIf([&id](const Recording& x) { return x.id == id; });
    QCoro::connect(m_store.remove(id), this, [](const Status&) {});
    publish();
}

QString RecordingService::fileUrl(const QString& id) const {
    const Recording* r = find(id);
    // Empty when the file was never made or has since been deleted outside the app.
    if (!r || !r->hasFile() || !QFileInfo::exists(pathOf(*r)))
        return {};
    return QUrl::fromLocalFile(pathOf(*r)).toString();
}

QString RecordingService::titleOf(const QString& id) const {
    const Recording* r = find(id);
    if (!r)
        return {};
    return r->title.isEmpty() ? r->channelName : r->channelName + u"  ·  "_s + r->title;
}

void RecordingService::tick() {
    const qint64 t = now();
    bool moved = false;
    // Starting, stopping and the signals sent on the way can change the list, so the loop walks a
    // copy and looks each recording up again by its id.
    const QList<Recording> snapshot = m_recordings;
    for (const Recording& s : snapshot) {
        Recording* r = findMutable(s.id);
        if (!r)
            continue;
        if (r->state == Recording::State::Scheduled && !m_starting.contains(r->id)) {
            if (t >= r->endAt) {
                r->state = Recording::State::Failed;
                // A recording that waited in vain keeps its reason: waiting for "No stream URL"
                // ends as "Not recorded: No stream URL". The text is built before the reason is
                // cleared.
                r->error = r->waiting.isEmpty() ? u"Not recorded: the app was not running at the time"_s
                                                : u"Not recorded: "_s + r->waiting;
                r->waiting.clear();
                changed(*r);
                emit recordingEnded(r->id);
            } else if (t >= r->startAt && m_loaded) {
                // Called again at later ticks as long as the recording stays planned, which is how
                // a refused start is retried.
                begin(r->id);
            }
        } else if (r->state == Recording::State::Recording) {
            if (StreamRecorder* recorder = m_recorders.value(r->id)) {
                const qint64 size = recorder->bytes();
                if (size != r->bytes) {
                    r->bytes = size;
                    // Sizes are shown but not stored at each tick. Nothing is lost by that, as
                    // load() and onFinished() read the size from the file.
                    moved = true;
                }
                // The recording stays in its running state until the recorder reports that it has
                // finished.
                if (t >= r->endAt)
                    recorder->stop();
            }
        }
    }
    // Sizes only: the rows move on, while what is recorded or planned stays as it was.
    if (moved)
        m_list.setRecordings(m_recordings);
}

void RecordingService::begin(const QString& id) {
    const Recording* r = find(id);
    if (!r || m_starting.contains(id))
        return;
    Request request = m_requests.value(id);
    // Without a provider and an address in the request, resolve() reads both from the stored
    // catalogue.
    if (request.playlistId.isEmpty()) { // planned in an earlier run
        request.playlistId = r->playlistId;
        request.channelId = r->channelId;
        request.channelName = r->channelName;
    }
    // Marked before the task begins, so that a tick during its wait does not start the same
    // recording twice.
    m_starting.insert(id);
    QCoro::connect(beginTask(this, id, request), this, [] {});
}

// Does the work of startNow() for a planned recording, but a missing address or connection makes
// it wait instead of dropping it.
QCoro::Task<void> RecordingService::beginTask(QPointer<RecordingService> self, QString id, Request request) {
    const auto target = co_await self->resolve(request);
    if (!self)
        co_return;
    // Removed on success and failure alike. If the id stayed, the next ticks would pass the
    // recording over, and useOf() would count it twice over: as starting and against itself.
    self->m_starting.remove(id);
    Recording* r = self->findMutable(id);
    if (!r || r->state != Recording::State::Scheduled)
        co_return;
    QString why;
    // A failed resolve is handled like a full provider, so a network that is down at the start
    // time delays the recording and does not end it.
    if (!target)
        why = target.error();
    else if (const auto refused = recording::refusal(target.value().providerName, target.value().limit,
                                                     self->useOf(r->playlistId)))
        why = *refused;
    if (!why.isEmpty()) {
        // Tried again at the next tick, until its time is over.
        if (r->waiting != why) {
            r->waiting = why;
            self->publish();
        }
        co_return;
    }
    r->waiting.clear();
    r->fileName = recording::uniqueFileName(
        self->m_directory, recording::fileNameFor(r->channelName, r->title, r->programmeStart));
    QDir().mkpath(self->m_directory);
    auto* recorder = new StreamRecorder(self);
    recorder->setStallTimeout(self->m_options.stallTimeoutMs);
    // A recorder that cannot start ends the recording for good, unlike a refusal, which is
    // retried.
    if (const auto failed = recorder->start(target.value().url, self->pathOf(*r))) {
        delete recorder;
        r->state = Recording::State::Failed;
        r->error = u"Cannot record: "_s + *failed;
        self->changed(*r);
        emit self->recordingEnded(id);
        co_return;
    }
    // A plain pointer is enough in the handler: the service is the receiver, so the connection
    // ends when it is destroyed.
    RecordingService* service = self;
    connect(recorder, &StreamRecorder::finished, service,
            [service, id](bool interrupted, const QString& error) {
                service->onFinished(id, interrupted, error);
            });
    self->m_recorders.insert(id, recorder);
    r->state = Recording::State::Recording;
    r->startedAt = self->now();
    self->changed(*r);
    emit self->recordingStarted(id);
}

void RecordingService::onFinished(const QString& id, bool interrupted, const QString& error) {
    // Taken out of the map first, so that remove() below no longer sees a running recorder. It is
    // deleted later because its own signal is still being delivered.
    if (StreamRecorder* recorder = m_recorders.take(id))
        recorder->deleteLater();
    Recording* r = findMutable(id);
    if (!r)
        return;
    // The size on disk replaces the one from the last tick, which may be behind.
    r->bytes = QFileInfo(pathOf(*r)).size();
    r->endedAt = now();
    if (!interrupted) {
        r->state = Recording::State::Done;
        r->error.clear();
    } else {
        // Whatever arrived stays and plays.
        r->state = r->bytes > 0 ? Recording::State::Incomplete : Recording::State::Failed;
        r->error = error;
        diag::warn(diagArea, u"a recording ended early: "_s + error);
    }
    changed(*r);
    emit recordingEnded(id);
    // Comes last, after listeners heard of the end. The recording is no longer running, so this
    // time remove() deletes the file and the entry.
    if (m_removeWhenStopped.remove(id))
        remove(id);
}

} // namespace kelora
