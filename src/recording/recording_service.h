#pragma once

#include "connection_rule.h"
#include "platform/result.h"
#include "recording.h"
#include "recording_store.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace kelora {

class Settings;
class StreamRecorder;

// The recordings as a list: running first, then planned ones soonest first, then ended ones
// newest first.
class RecordingListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ChannelRole,
        WhenRole,
        StateRole, // the Recording::State's text
        StatusRole,
        ErrorRole,
        CanStopRole,
        CanCancelRole,
        CanPlayRole,
    };
    using QAbstractListModel::QAbstractListModel;
    void setRecordings(QList<Recording> list);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "Recording · 12 MB", "Scheduled", "Recorded · 1.2 GB", "Incomplete · 300 MB", "Failed".
    static QString statusText(const Recording& r);
    // "Fri 18 Dec, 20:00 – 21:00" in local time.
    static QString whenText(const Recording& r);

private:
    QList<Recording> m_list;
};

// Records live channels into the downloads folder, now or at a programme's time, whatever page
// is showing: each recording runs its own headless recorder on its own connection, which it opens
// only while the provider allows one more. Recordings are kept in their own store; one that was
// running when the app went away is marked incomplete on the next start, and planned ones start
// while the app runs at their time.
class RecordingService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* list READ list CONSTANT FINAL)
    Q_PROPERTY(int count READ count NOTIFY recordingsChanged FINAL)
    Q_PROPERTY(int runningCount READ runningCount NOTIFY recordingsChanged FINAL)
    // Counts changes, for bindings over isRecording() and isScheduled().
    Q_PROPERTY(int revision READ revision NOTIFY recordingsChanged FINAL)
    // Why the last request could not be met (empty while none).
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged FINAL)
    Q_PROPERTY(
        int startEarlyMinutes READ startEarlyMinutes WRITE setStartEarlyMinutes NOTIFY marginsChanged FINAL)
    Q_PROPERTY(int stopLateMinutes READ stopLateMinutes WRITE setStopLateMinutes NOTIFY marginsChanged FINAL)
    Q_PROPERTY(QList<int> marginChoices READ marginChoices CONSTANT FINAL)
    Q_PROPERTY(QList<int> lengthChoices READ lengthChoices CONSTANT FINAL)

public:
    // What to record: a channel and, from the guide, a programme (times in seconds since the
    // epoch), or a length in minutes when the guide has none.
    struct Request {
        QString playlistId;
        QString providerName;
        QJsonObject provider; // the provider's record, when the caller has it (with its login)
        QString channelId;
        QString channelName;
        QString channelUrl; // an M3U channel's own address
        QString title;
        qint64 start = 0; // seconds
        qint64 stop = 0;
        int minutes = 0;

        // {playlistId, providerName, provider, channelId (or streamId), channelName, channelUrl,
        //  title, start, stop, minutes}
        static Request fromMap(const QVariantMap& m);
    };
    // Where a channel plays from, built when its recording starts.
    struct Target {
        QString url;
        QString providerName;
        std::optional<int> limit; // the provider's connection limit, when known
    };
    using Resolver = std::function<QCoro::Task<Result<Target>>(Request request)>;
    using Clock = std::function<qint64()>; // milliseconds since the epoch
    using PlayingConnections = std::function<int(const QString& playlistId)>;

    struct Options {
        QString storePath; // empty: the data directory's
        QString directory; // empty: the downloads folder
        Clock clock;       // empty: the system clock
        Resolver resolver; // empty: the catalogue's providers and channels
        int tickMs = 1000;
        int stallTimeoutMs = 30000;
    };

    explicit RecordingService(Settings* settings, QObject* parent = nullptr);
    RecordingService(Settings* settings, Options options, QObject* parent = nullptr);
    ~RecordingService() override;
    // The service of this process (the one made last), or none.
    static RecordingService* instance();

    // How many of a provider's connections the app's players take now.
    void setPlayingConnections(PlayingConnections f) { m_playing = std::move(f); }

    QAbstractItemModel* list() { return &m_list; }
    int count() const { return int(m_recordings.size()); }
    int runningCount() const;
    int revision() const { return m_revision; }
    QString notice() const { return m_notice; }
    int startEarlyMinutes() const;
    void setStartEarlyMinutes(int minutes);
    int stopLateMinutes() const;
    void setStopLateMinutes(int minutes);
    static QList<int> marginChoices() { return {0, 1, 2, 5, 10}; }
    static QList<int> lengthChoices() { return {30, 60, 120}; }
    const QList<Recording>& recordings() const { return m_recordings; }
    const Recording* find(const QString& id) const;
    QString directory() const { return m_directory; }
    // Whether the store has been read (recordings made before that wait for it).
    bool isLoaded() const { return m_loaded; }

    // Starts recording now: until the programme's stop (plus the late margin) or for the chosen
    // length. The new recording's id, or why it cannot start.
    QCoro::Task<Result<QString>> startNow(Request request);
    // Plans a future programme, from its start less the early margin to its stop plus the late
    // margin. The new recording's id, or why it cannot be planned.
    QCoro::Task<Result<QString>> schedule(Request request);

    // The QML side of the above: failures show as the notice.
    Q_INVOKABLE void recordNow(const QVariantMap& request);
    Q_INVOKABLE void recordProgramme(const QVariantMap& programme);
    Q_INVOKABLE bool isRecording(const QString& playlistId, const QString& channelId) const;
    Q_INVOKABLE bool isScheduled(const QString& playlistId, const QString& channelId, qint64 start) const;
    // The planned recording of that programme, if any, is dropped.
    Q_INVOKABLE void cancelProgramme(const QString& playlistId, const QString& channelId, qint64 start);
    // Ends a running recording now; it keeps what it has.
    Q_INVOKABLE void stop(const QString& id);
    // Ends the channel's running recordings.
    Q_INVOKABLE void stopChannel(const QString& playlistId, const QString& channelId);
    // Drops a planned recording.
    Q_INVOKABLE void cancel(const QString& id);
    // Removes a recording and its file (a running one is stopped first).
    Q_INVOKABLE void remove(const QString& id);
    // The file's address for the player; empty without a file.
    Q_INVOKABLE QString fileUrl(const QString& id) const;
    Q_INVOKABLE QString titleOf(const QString& id) const;
    Q_INVOKABLE void clearNotice();

    // Starts what is due, stops what has reached its end (the timer runs it).
    void tick();

signals:
    void recordingsChanged();
    void noticeChanged();
    void marginsChanged();
    // A recording started or ended (tests and the benchmark follow it).
    void recordingStarted(const QString& id);
    void recordingEnded(const QString& id);

private:
    qint64 now() const;
    void load();
    void changed(const Recording& r, bool store = true);
    void publish();
    void setNotice(const QString& text);
    void begin(const QString& id);
    static QCoro::Task<void> beginTask(QPointer<RecordingService> self, QString id, Request request);
    void onFinished(const QString& id, bool interrupted, const QString& error);
    QString pathOf(const Recording& r) const;
    recording::ConnectionUse useOf(const QString& playlistId) const;
    QCoro::Task<Result<Target>> resolve(Request request);
    QCoro::Task<std::optional<int>> limitOf(QString playlistId, ProviderRecord provider);
    Recording* findMutable(const QString& id);

    QPointer<Settings> m_settings;
    Options m_options;
    QString m_directory;
    RecordingStore m_store;
    QList<Recording> m_recordings;
    RecordingListModel m_list;
    // The request each planned recording was made from, kept for its start in this run: the
    // store keeps neither addresses nor logins.
    QHash<QString, Request> m_requests;
    QHash<QString, StreamRecorder*> m_recorders;
    QSet<QString> m_starting;
    QSet<QString> m_removeWhenStopped;
    QHash<QString, std::optional<int>> m_limits; // per provider, asked once per run
    PlayingConnections m_playing;
    QTimer m_timer;
    QString m_notice;
    int m_revision = 0;
    bool m_loaded = false;
    int m_ownEarly = 1, m_ownLate = 1; // without settings
};

} // namespace kelora
