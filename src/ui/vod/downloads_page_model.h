#pragma once

#include "downloads/client/download_controller.h"
#include "host/host_bridge.h"
#include "row_list_model.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace kelora {

// The Downloads page: every download with its poster, state and progress (bytes, speed, time
// left), its actions (pause, resume, cancel, delete, play), and the space the downloads use and
// the disk has left.
class DownloadsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::HostBridge* host READ host WRITE setHost NOTIFY hostChanged FINAL)
    // {downloadId, title, poster, kind, stateText, statusText (all of the line), progress, bytesText,
    // speedText, timeLeftText,
    //  running, canPause, canResume, canPlay, error}
    Q_PROPERTY(kelora::RowListModel* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(QString spaceText READ spaceText NOTIFY spaceChanged FINAL)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged FINAL)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT FINAL)
public:
    explicit DownloadsPageModel(QObject* parent = nullptr);

    HostBridge* host() const { return m_host; }
    void setHost(HostBridge* host);
    RowListModel* rows() { return &m_rows; }
    QString spaceText() const { return m_spaceText; }
    QString notice() const { return m_controller.notice(); }
    QString emptyText() const {
        return QStringLiteral("No downloads yet: a movie or an episode's Download button puts it here.");
    }
    const QList<DownloadRecord>& records() const { return m_controller.records(); }
    DownloadController& controller() { return m_controller; }

    Q_INVOKABLE void shown();
    Q_INVOKABLE void pause(const QString& id);
    Q_INVOKABLE void resume(const QString& id);
    // Stops a running download and removes its partial file.
    Q_INVOKABLE void cancel(const QString& id);
    Q_INVOKABLE void remove(const QString& id);
    // Asks the screen that owns the item to play it ({kind, playlistId, streamId, episodeId, play}).
    Q_INVOKABLE void play(const QString& id);

    // Bytes per second of a running download from its last progress samples; none without two.
    std::optional<double> speedOf(const QString& id) const;
    bool busy() const { return m_controller.busy(); }

signals:
    void hostChanged();
    void spaceChanged();
    void noticeChanged();
    void playRequested(const QVariantMap& request);

private:
    struct Sample {
        qint64 bytes = 0;
        qint64 atMs = 0;
        double speed = -1; // smoothed bytes per second
    };
    void update();
    void updateSpace();
    void loadPosters();
    void resumeWhenFree(const QString& id, int attempt);

    QPointer<HostBridge> m_host;
    DownloadController m_controller;
    RowListModel m_rows{{QStringLiteral("downloadId"), QStringLiteral("title"), QStringLiteral("poster"),
                         QStringLiteral("kind"), QStringLiteral("stateText"), QStringLiteral("statusText"),
                         QStringLiteral("progress"), QStringLiteral("bytesText"), QStringLiteral("speedText"),
                         QStringLiteral("timeLeftText"), QStringLiteral("running"),
                         QStringLiteral("canPause"), QStringLiteral("canResume"), QStringLiteral("canPlay"),
                         QStringLiteral("error")}};
    QString m_spaceText;
    QHash<QString, Sample> m_samples;
    QElapsedTimer m_clock;
    QHash<QString, QString> m_posters; // "{playlistId}:{type}:{itemId}" → poster
    QSet<QString> m_posterSources;     // "{playlistId}:{type}" read or being read
    QSet<QString> m_cancelAfterStop;   // canceled while running: removed once stopped
};

} // namespace kelora
