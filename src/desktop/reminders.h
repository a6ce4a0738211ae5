#pragma once

#include "platform/settings.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kelora {

class DesktopNotifications;

// A programme the user asked to be reminded of.
struct Reminder {
    QString playlistId;
    QString streamId;     // the channel key
    QString epgChannelId; // the guide's channel id, to find the programme in a newer guide
    QString channelName;
    QString title;
    qint64 start = 0; // seconds since the epoch
    qint64 stop = 0;

    // One reminder per provider, channel and start.
    QString key() const;
    QJsonObject toJson() const;
    static std::optional<Reminder> fromJson(const QString& playlistId, const QJsonObject& o);
    static std::optional<Reminder> fromMap(const QVariantMap& m);
    bool operator==(const Reminder&) const = default;
};

// The pending reminders, soonest first, for the list with its Cancel buttons.
class ReminderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { KeyRole = Qt::UserRole + 1, TitleRole, ChannelRole, WhenRole };
    using QAbstractListModel::QAbstractListModel;
    void setReminders(const QList<Reminder>& list);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Reminder> m_list;
};

// Programme reminders: kept in the settings per provider, shown the chosen number of minutes
// before the programme starts as a desktop notification ("Watch now", "Dismiss") and, while the
// window has focus, as a toast in the window. A reminder whose programme moved in a newer guide
// follows it (same channel and title). Once shown, or once its programme has ended, it is gone.
class ReminderService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* list READ list CONSTANT FINAL)
    Q_PROPERTY(int count READ count NOTIFY remindersChanged FINAL)
    Q_PROPERTY(int leadMinutes READ leadMinutes WRITE setLeadMinutes NOTIFY leadMinutesChanged FINAL)
    Q_PROPERTY(QList<int> leadChoices READ leadChoices CONSTANT FINAL)
    Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged FINAL)
    Q_PROPERTY(QString toastTitle READ toastTitle NOTIFY toastChanged FINAL)
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged FINAL)
    // Counts changes, for bindings over has().
    Q_PROPERTY(int revision READ revision NOTIFY remindersChanged FINAL)

public:
    using Clock = std::function<QDateTime()>;

    ReminderService(Settings* settings, DesktopNotifications* notifications, Clock clock = {},
                    QObject* parent = nullptr);
    ~ReminderService() override;
    // The service of this process (the one made last), or none.
    static ReminderService* instance();

    // Whether the window has focus now, for the toast (none: never).
    void setWindowFocused(std::function<bool()> focused) { m_windowFocused = std::move(focused); }

    QAbstractItemModel* list() { return &m_list; }
    int count() const { return int(m_reminders.size()); }
    QList<Reminder> reminders() const { return m_reminders; }
    int leadMinutes() const;
    void setLeadMinutes(int minutes);
    static QList<int> leadChoices() { return {0, 1, 2, 5, 10, 15, 30}; }
    bool toastVisible() const { return !m_toast.playlistId.isEmpty(); }
    QString toastTitle() const { return m_toast.title; }
    QString toastText() const;
    int revision() const { return m_revision; }

    // A future programme ({playlistId, streamId, epgChannelId, channelName, title, start, stop}):
    // false when it has started already or lacks a field.
    Q_INVOKABLE bool add(const QVariantMap& programme);
    Q_INVOKABLE bool has(const QString& playlistId, const QString& streamId, qint64 start) const;
    Q_INVOKABLE void cancel(const QString& key);
    Q_INVOKABLE void cancelProgramme(const QString& playlistId, const QString& streamId, qint64 start);
    // The toast's buttons.
    Q_INVOKABLE void watchToast();
    Q_INVOKABLE void dismissToast();

    // A newer guide of a provider: reminders whose programme is no longer at its time move to
    // the same channel's programme with the same title nearest to it.
    void followGuide(const QString& playlistId, const QJsonArray& programmes);
    // Shows what is due now and schedules the next check (also run by the timer).
    void check();

    // {kind: "channel", playlistId, streamId, fullscreen: true}
    static QVariantMap watchRequest(const Reminder& r);
    // "Starts at 9:05 PM on BBC One" / "On now on BBC One"
    static QString describe(const Reminder& r, qint64 now);

signals:
    void remindersChanged();
    void leadMinutesChanged();
    void toastChanged();
    // "Watch now": show this channel full screen.
    void watchRequested(const QVariantMap& request);

private:
    void load();
    void store();
    void schedule();
    void fire(const Reminder& r);
    qint64 now() const;

    QPointer<Settings> m_settings;
    QPointer<DesktopNotifications> m_notifications;
    Clock m_clock;
    std::function<bool()> m_windowFocused;
    QList<Reminder> m_reminders; // soonest first
    ReminderListModel m_list;
    QHash<uint, Reminder> m_shown; // notification id -> its reminder
    Reminder m_toast;
    QTimer m_timer;
    int m_revision = 0;
    bool m_storing = false;
};

} // namespace kelora
