#include "stream_recorder.h"

#include "host/demo_host.h"
#include "host/http_client.h"
#include "host/stream_headers.h"
#include "platform/async.h"
#include "player/hls_variants.h"
#include "player/stream_address.h"

#include <QFileInfo>
#include <QPointer>
#include <clocale>
#include <mpv/client.h>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// mpv_terminate_destroy waits for the instance to close its file: off the UI thread.
QCoro::Task<void> release(QPointer<StreamRecorder> self, std::shared_ptr<mpv_handle> mpv,
                          std::function<void()> then) {
    co_await runOn(Pool::Io, [mpv = std::move(mpv)]() mutable {
        mpv.reset();
        return true;
    });
    if (self)
        then();
}
} // namespace

StreamRecorder::StreamRecorder(QObject* parent) : QObject(parent) {
    m_watch.setInterval(1000);
    connect(&m_watch, &QTimer::timeout, this, &StreamRecorder::checkGrowth);
}

StreamRecorder::~StreamRecorder() {
    if (!m_mpv)
        return;
    mpv_set_wakeup_callback(m_mpv.get(), nullptr, nullptr);
    // The file is closed when the last holder lets go of the instance.
    const char* stopCmd[] = {"stop", nullptr};
    mpv_command(m_mpv.get(), stopCmd);
}

std::optional<QString> StreamRecorder::start(const QString& url, const QString& path) {
    if (m_running || m_mpv)
        return u"This recorder is already in use"_s;
    const SplitStreamUrl address = splitStreamUrl(url);
    if (const auto refused = refusedStreamAddress(address.url))
        return refused;
    std::setlocale(LC_NUMERIC, "C"); // mpv refuses to start with locale-dependent number formatting
    mpv_handle* h = mpv_create();
    if (!h)
        return u"mpv is not available"_s;
    m_mpv = std::shared_ptr<mpv_handle>(h, [](mpv_handle* m) { mpv_terminate_destroy(m); });
    // Nothing is shown or heard, and frames are skipped before decoding: the packets only pass
    // through to the file.
    const QList<QPair<const char*, QByteArray>> opts = {
        {"config", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"vo", "null"},
        {"ao", "null"},
        {"sid", "no"},
        {"hwdec", "no"},
        {"vd-lavc-skipframe", "all"},
        // Nothing seeks back in a recording, and packets go to the file as they come: a small
        // cache keeps a long recording's memory flat.
        {"demuxer-max-back-bytes", "0"},
        {"demuxer-max-bytes", "16MiB"},
        {"network-timeout", "10"},
        {"user-agent", HttpClient::userAgent},
    };
    for (const auto& [name, value] : opts)
        mpv_set_option_string(h, name, value.constData());
    if (mpv_initialize(h) < 0) {
        m_mpv.reset();
        return u"mpv could not be initialised"_s;
    }
    mpv_request_log_messages(h, "warn");
    // Playback running on means packets arriving, even while the file's writer holds them.
    mpv_observe_property(h, 1, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_set_wakeup_callback(h, wakeupCallback, this);
    const QByteArray file = path.toUtf8();
    mpv_set_property_string(h, "stream-record", file.constData());

    QStringList perFile;
    if (isHlsUrl(address.url)) {
        // lavf reads HLS; joining at the newest segment keeps the file from starting with the
        // half minute a live playlist lists behind the edge.
        perFile << u"demuxer=lavf"_s << u"demuxer-lavf-o=live_start_index=-1"_s;
    }
    perFile << mpvHeaderOptions(address.headers);
    const QByteArray target = demo_host::directUrl(address.url).toUtf8();
    const QByteArray options = perFile.join(QLatin1Char(',')).toUtf8();
    const char* args[] = {"loadfile", target.constData(), "replace", options.constData(), nullptr};
    if (mpv_command(h, args) < 0) {
        mpv_set_wakeup_callback(h, nullptr, nullptr);
        m_mpv.reset();
        return u"the stream could not be opened"_s;
    }
    m_path = path;
    m_running = true;
    m_stopping = false;
    m_lastLog.clear();
    m_lastSize = -1;
    m_lastPosition = -1;
    m_sinceGrowth.start();
    m_watch.start();
    return std::nullopt;
}

void StreamRecorder::stop() {
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    const char* args[] = {"stop", nullptr};
    mpv_command_async(m_mpv.get(), 0, args);
}

qint64 StreamRecorder::bytes() const {
    return m_path.isEmpty() ? 0 : QFileInfo(m_path).size();
}

void StreamRecorder::wakeupCallback(void* ctx) {
    auto* self = static_cast<StreamRecorder*>(ctx);
    if (!self->m_wakePending.exchange(true))
        QMetaObject::invokeMethod(
            self, [self] { self->drain(); }, Qt::QueuedConnection);
}

void StreamRecorder::drain() {
    m_wakePending = false;
    while (m_mpv && m_running) {
        const mpv_event* e = mpv_wait_event(m_mpv.get(), 0);
        if (e->event_id == MPV_EVENT_NONE)
            break;
        if (e->event_id == MPV_EVENT_LOG_MESSAGE) {
            const auto* log = static_cast<const mpv_event_log_message*>(e->data);
            m_lastLog = QString::fromUtf8(log->prefix) + u": "_s + QString::fromUtf8(log->text).trimmed();
        } else if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto* p = static_cast<const mpv_event_property*>(e->data);
            if (p->format == MPV_FORMAT_DOUBLE && *static_cast<const double*>(p->data) != m_lastPosition) {
                m_lastPosition = *static_cast<const double*>(p->data);
                m_sinceGrowth.restart();
            }
        } else if (e->event_id == MPV_EVENT_IDLE && m_stopping) {
            // Stopped before the stream was even opened: there is no end of a file to wait for.
            finish(false, {});
        } else if (e->event_id == MPV_EVENT_FILE_LOADED) {
            emit started();
        } else if (e->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<const mpv_event_end_file*>(e->data);
            if (m_stopping) {
                finish(false, {});
            } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
                finish(true,
                       m_lastLog.isEmpty() ? QString::fromUtf8(mpv_error_string(end->error)) : m_lastLog);
            } else {
                finish(true, u"The stream ended"_s);
            }
        }
    }
}

// A stream that sends nothing for a while (the file stays the same size and playback does not
// move) is lost: what arrived stays in the file.
void StreamRecorder::checkGrowth() {
    if (!m_running || m_stopping)
        return;
    const qint64 size = bytes();
    if (size != m_lastSize) {
        m_lastSize = size;
        m_sinceGrowth.restart();
        return;
    }
    if (m_sinceGrowth.elapsed() >= m_stallTimeoutMs) {
        m_stopping = true; // the end-file of this stop is not a normal end
        const QString why = m_lastLog.isEmpty() ? u"The stream stopped sending data"_s : m_lastLog;
        mpv_set_wakeup_callback(m_mpv.get(), nullptr, nullptr);
        finish(true, why);
    }
}

void StreamRecorder::finish(bool interrupted, const QString& error) {
    m_running = false;
    m_watch.stop();
    if (m_mpv)
        mpv_set_wakeup_callback(m_mpv.get(), nullptr, nullptr);
    std::shared_ptr<mpv_handle> mpv = std::move(m_mpv);
    QPointer<StreamRecorder> self(this);
    QCoro::connect(release(self, std::move(mpv),
                           [self, interrupted, error] {
                               if (self)
                                   emit self->finished(interrupted, error);
                           }),
                   this, [] {});
}

} // namespace kelora
