#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

struct mpv_handle;

namespace kelora {

// One live stream copied into a file as it arrives: a headless mpv instance (no video or sound
// output, frames skipped undecoded) that writes the packets it receives to the file, remuxed, not
// re-encoded; the file's extension picks the container (".ts": MPEG-TS, which stays playable when
// the writer dies mid-way). Each recorder uses its own connection to the provider.
class StreamRecorder : public QObject {
    Q_OBJECT
public:
    explicit StreamRecorder(QObject* parent = nullptr);
    ~StreamRecorder() override;

    // Opens `url` (a header suffix "url|User-Agent=.." is taken off and sent) and writes to
    // `path`. The reason when it cannot start: the same address rule as the player's.
    std::optional<QString> start(const QString& url, const QString& path);
    // Ends the recording; finished() follows once the file is closed.
    void stop();
    bool isRunning() const { return m_running; }
    QString path() const { return m_path; }
    // The file's size now.
    qint64 bytes() const;

    // How long the file may stay the same size before the stream counts as lost (a panel that
    // went away is retried by the HLS reader for ever).
    void setStallTimeout(int ms) { m_stallTimeoutMs = ms; }
    static constexpr int defaultStallTimeoutMs = 30000;

signals:
    void started();
    // The file is closed. `interrupted`: the stream ended or failed before stop(), with why.
    void finished(bool interrupted, const QString& error);

private:
    static void wakeupCallback(void* ctx);
    void drain();
    void checkGrowth();
    void finish(bool interrupted, const QString& error);

    std::shared_ptr<mpv_handle> m_mpv;
    std::atomic<bool> m_wakePending{false};
    QString m_path;
    bool m_running = false;
    bool m_stopping = false;
    QString m_lastLog;
    QTimer m_watch;
    QElapsedTimer m_sinceGrowth;
    qint64 m_lastSize = -1;
    double m_lastPosition = -1;
    int m_stallTimeoutMs = defaultStallTimeoutMs;
};

} // namespace kelora
