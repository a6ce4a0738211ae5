/*
 * Presents the controller's download records as display rows. Each recordsChanged signal runs
 * update, which measures speeds against the samples kept from earlier runs, rebuilds the rows,
 * finishes pending cancels and refreshes the posters and the space text. Posters arrive
 * asynchronously and run update again. The actions look a record up by id and pass the work to the
 * controller; pausing and cancelling show their effect when a later update sees the download
 * stopped.
 */
#include "downloads_page_model.h"

#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "platform/app_paths.h"
#include "platform/diagnostics.h"
#include "platform/kinds.h"
#include "vod_details.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QStorageInfo>
#include <QTimer>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Seconds and minutes round up, so 59.2 becomes 60 and reads "1 min left", and 61 reads "2 min
// left". From one hour on, the minutes round down: 3700 reads "1 h 1 min left". A negative or
// non-finite value gives an empty string, which the status line leaves out.
QString timeLeft(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return {};
    const qint64 s = qint64(std::ceil(seconds));
    if (s < 60)
        return u"%1 s left"_s.arg(s);
    if (s < 3600)
        return u"%1 min left"_s.arg((s + 59) / 60);
    return u"%1 h %2 min left"_s.arg(s / 3600).arg((s % 3600) / 60);
}

bool hasPartial(const DownloadRecord& r) {
    return r.bytesDownloaded.value_or(0) > 0;
}
} // namespace

DownloadsPageModel::DownloadsPageModel(QObject* parent) : QObject(parent) {
    // The clock starts before the signals are connected, since update reads it to time the
    // samples.
    m_clock.start();
    connect(&m_controller, &DownloadController::recordsChanged, this, &DownloadsPageModel::update);
    connect(&m_controller, &DownloadController::noticeChanged, this, &DownloadsPageModel::noticeChanged);
}

void DownloadsPageModel::setHost(HostBridge* host) {
    if (m_host == host)
        return;
    m_host = host;
    m_controller.setHost(host);
    emit hostChanged();
}

void DownloadsPageModel::shown() {
    // Without a host a failed subscription is expected and stays silent; with one it is logged,
    // and the page still loads its records.
    if (!m_controller.subscribe() && m_host)
        diag::warn(u"downloads"_s, u"failed to subscribe to progress"_s);
    m_controller.reload();
    updateSpace();
}

std::optional<double> DownloadsPageModel::speedOf(const QString& id) const {
    const auto it = m_samples.constFind(id);
    // A speed of -1 means not measured yet or not running; it is kept apart from a real value.
    if (it == m_samples.constEnd() || it->speed < 0)
        return std::nullopt;
    return it->speed;
}

void DownloadsPageModel::update() {
    const qint64 now = m_clock.elapsed();
    QList<QVariantMap> rows;
    QSet<QString> seen;
    for (const DownloadRecord& r : m_controller.records()) {
        seen.insert(r.id);
        const bool running = downloads::isRunning(r);
        const qint64 bytes = r.bytesDownloaded.value_or(0);
        // Speed from the progress between two events, smoothed.
        Sample& sample = m_samples[r.id];
        // A speed needs an earlier sample, grown bytes and time passed, which also rules out a
        // division by zero. With 1,000,000 new bytes in 500 ms the instant speed is 2,000,000 per
        // second; blended with an earlier 1,000,000 it gives 0.7 * 1,000,000 + 0.3 * 2,000,000 =
        // 1,300,000.
        if (running && bytes > sample.bytes && sample.atMs > 0 && now > sample.atMs) {
            const double instant = double(bytes - sample.bytes) * 1000.0 / double(now - sample.atMs);
            sample.speed = sample.speed < 0 ? instant : 0.7 * sample.speed + 0.3 * instant;
        }
        // Dropping the speed makes the first measurement after a resume count in full instead of
        // being blended with the old one.
        if (!running)
            sample.speed = -1;
        // The sample moves only when the byte count does. An update without progress, such as one
        // caused by posters, keeps the old time, so the next speed covers the whole interval.
        if (bytes != sample.bytes || sample.atMs == 0) {
            sample.bytes = bytes;
            sample.atMs = now;
        }
        const auto percent = downloads::downloadPercent(r);
        QString state;
        // The order matters: a running download reads "Downloading" even if its record is also
        // marked interrupted, and an interrupted one reads "Paused" before its error state is
        // looked at.
        if (r.state == "ready"_L1)
            state = u"Downloaded"_s;
        else if (running)
            state = u"Downloading"_s;
        else if (r.interrupted || r.state == "canceled"_L1)
            state = u"Paused"_s;
        else if (r.state == "error"_L1)
            state = u"Failed"_s;
        else
            state = u"Incomplete"_s;
        QString bytesText;
        // A finished download shows just its size, preferring the recorded total over the bytes
        // counted.
        if (r.bytesTotal && *r.bytesTotal > 0 && r.state != "ready"_L1)
            bytesText =
                u"%1 of %2"_s.arg(downloads::formatBytes(bytes), downloads::formatBytes(*r.bytesTotal));
        else
            bytesText = downloads::formatBytes(r.state == "ready"_L1 ? r.bytesTotal.value_or(bytes) : bytes);
        QString speedText, leftText;
        if (running && sample.speed > 0) {
            speedText = downloads::formatBytes(qint64(sample.speed)) + u"/s"_s;
            if (r.bytesTotal && *r.bytesTotal > bytes)
                leftText = timeLeft(double(*r.bytesTotal - bytes) / sample.speed);
        }
        QStringList status{state, bytesText};
        for (const QString& part : {speedText, leftText})
            if (!part.isEmpty())
                status << part;
        // This must have the same form as the keys loadPosters inserts; until the poster is known
        // the lookup gives an empty string.
        const QString key = r.playlistId + u':' + r.type + u':' + r.itemId;
        // A percent of 45 becomes a progress of 0.45. Without a percent, a finished download
        // counts as 1 and others as -1, for unknown.
        rows << QVariantMap{
            {u"downloadId"_s, r.id},
            {u"title"_s, vod::providerText(r.title)},
            {u"poster"_s, m_posters.value(key)},
            {u"kind"_s, r.type},
            {u"stateText"_s, state},
            {u"statusText"_s, status.join(u"  ·  "_s)},
            {u"progress"_s, percent ? *percent / 100.0 : (r.state == "ready"_L1 ? 1.0 : -1.0)},
            {u"bytesText"_s, bytesText},
            {u"speedText"_s, speedText},
            {u"timeLeftText"_s, leftText},
            {u"running"_s, running},
            {u"canPause"_s, running},
            {u"canResume"_s, !running && r.state != "ready"_L1 && hasPartial(r)},
            {u"canPlay"_s, downloads::isOfflinePlayable(&r)},
            {u"error"_s, r.state == "error"_L1 ? vod::providerText(r.error.value_or(QString())) : QString()}};
        // Second half of cancel for a download that was running. It asks only whether the download
        // has stopped, so one that completed before the stop took effect is removed too.
        if (m_cancelAfterStop.contains(r.id) && !running) {
            m_cancelAfterStop.remove(r.id);
            m_controller.remove(r.id);
        }
    }
    // Samples of vanished downloads go, so the map doesn't grow and a reused id starts afresh. The
    // iterator comes from erase because the erased one is no longer valid.
    for (auto it = m_samples.begin(); it != m_samples.end();)
        it = seen.contains(it.key()) ? std::next(it) : m_samples.erase(it);
    m_rows.setRows(rows);
    loadPosters();
    updateSpace();
}

// The used space counts the files in the downloads folder; the free space is the disk's.
void DownloadsPageModel::updateSpace() {
    const QString dir = AppPaths::downloadsDir();
    qint64 used = 0;
    // Subfolders are not entered; hidden files directly in the folder count as well.
    QDirIterator it(dir, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        used += it.fileInfo().size();
    }
    const QStorageInfo disk(dir);
    const QString text =
        disk.isValid() ? u"Downloads use %1 · %2 free on the disk"_s.arg(
                             downloads::formatBytes(used), downloads::formatBytes(disk.bytesAvailable()))
                       : u"Downloads use %1"_s.arg(downloads::formatBytes(used));
    if (text != m_spaceText) {
        m_spaceText = text;
        emit spaceChanged();
    }
}

// Posters come from the catalogue: once per provider and type that has downloads.
void DownloadsPageModel::loadPosters() {
    for (const DownloadRecord& r : m_controller.records()) {
        const QString source = r.playlistId + u':' + r.type;
        const auto type = kinds::contentTypeFromText(r.type);
        if (!type || m_posterSources.contains(source))
            continue;
        // Marked before the read starts, so updates during the wait don't start a second one. The
        // mark also stops the update at the end of the read from looping back into another, and
        // since it is never cleared, an empty result is not retried.
        m_posterSources.insert(source);
        // The lambda captures nothing and takes its values as parameters: those are kept in the
        // coroutine frame, while captures would die with the temporary lambda at the first
        // suspension.
        QCoro::connect(
            [](QPointer<DownloadsPageModel> self, QString playlistId, ContentType type) -> QCoro::Task<void> {
                const QJsonArray streams = co_await catalog::getStreams(playlistId, type);
                // The page may have been destroyed during the wait, so the pointer is checked
                // before any member is touched.
                if (!self)
                    co_return;
                const QString prefix = playlistId + u':' + kinds::toText(type) + u':';
                for (const QJsonValue& v : streams) {
                    const QJsonObject o = v.toObject();
                    const QJsonValue id =
                        o.value(type == ContentType::Series ? "series_id"_L1 : "stream_id"_L1);
                    const QString poster = vod::providerAddress(
                        o.value(type == ContentType::Series ? "cover"_L1 : "stream_icon"_L1));
                    if (!poster.isEmpty())
                        self->m_posters.insert(prefix + catalog::textOf(id), poster);
                }
                // Rebuilds the rows so that those already shown pick up the new posters.
                self->update();
            }(this, r.playlistId, *type),
            this, [] {});
    }
}

void DownloadsPageModel::pause(const QString& id) {
    if (const DownloadRecord* r = m_controller.find(id); r && downloads::isRunning(*r))
        m_controller.stop(*r);
}

void DownloadsPageModel::resume(const QString& id) {
    resumeWhenFree(id, 0);
}

// A transfer just paused may still be winding down; the new one starts once it has.
void DownloadsPageModel::resumeWhenFree(const QString& id, int attempt) {
    // The record is looked up again on each attempt, as it may have been removed or started during
    // the delay. Attempts 0 to 99 each wait 100 ms, so after about 10 seconds the resume is
    // dropped silently.
    const DownloadRecord* r = m_controller.find(id);
    if (!r || downloads::isRunning(*r))
        return;
    if (DownloadClient::ownsTransfer(id)) {
        if (attempt < 100)
            QTimer::singleShot(100, this, [this, id, attempt] { resumeWhenFree(id, attempt + 1); });
        return;
    }
    m_controller.resume(*r);
}

void DownloadsPageModel::cancel(const QString& id) {
    const DownloadRecord* r = m_controller.find(id);
    if (!r)
        return;
    // A running download is only asked to stop here; the mark lets update remove it once it no
    // longer runs. The mark is set before the stop, so an update triggered from within the stop
    // already finds it.
    if (downloads::isRunning(*r)) {
        m_cancelAfterStop.insert(id);
        m_controller.stop(*r);
        return;
    }
    m_controller.remove(id);
}

void DownloadsPageModel::remove(const QString& id) {
    if (m_controller.find(id))
        m_controller.remove(id);
}

void DownloadsPageModel::play(const QString& id) {
    const DownloadRecord* r = m_controller.find(id);
    if (!r || !downloads::isOfflinePlayable(r))
        return;
    // A type other than "series" is sent as a movie. The episode id is added only when the record
    // has one.
    QVariantMap request{{u"kind"_s, r->type == "series"_L1 ? u"series"_s : u"movie"_s},
                        {u"playlistId"_s, r->playlistId},
                        {u"streamId"_s, r->itemId},
                        {u"play"_s, true}};
    if (r->episodeId)
        request.insert(u"episodeId"_s, *r->episodeId);
    emit playRequested(request);
}

} // namespace kelora
