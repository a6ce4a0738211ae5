/*
 * Keeps programme reminders sorted by start, saves them through the settings and announces each
 * one when its lead time begins. Edits change m_reminders, then call store() to save and tell the
 * views, then check() or schedule() to set the single-shot timer again. check() takes the due
 * reminders out of the list and fire() shows them, as a desktop notification and, while the window
 * has focus, as a toast. Choosing to watch in either place ends in watchRequested.
 */
#include "reminders.h"

#include "notifications.h"

#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
ReminderService* g_instance = nullptr;
// A check at least this often, so that a clock change or a suspend is noticed.
constexpr qint64 maxWaitMs = 60'000;
// How far a programme may have moved and still be the one reminded of.
constexpr qint64 followWindowSeconds = 24 * 3600;
constexpr qsizetype maxTextLength = 500;

// Takes a time as a JSON number or as digits in a string, so 1700000000 and "1700000000" give the
// same result. A missing value or other text gives nothing.
std::optional<qint64> seconds(const QJsonValue& v) {
    if (v.isDouble())
        return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// The user's clock with the hour as a plain number and no seconds ("9:05 PM", "21:05").
QString clockText(qint64 seconds) {
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Works on the locale's format string: "HH:mm:ss" first becomes "H:mm:ss", then "H:mm".
    format.replace(u"HH"_s, u"H"_s).replace(u"hh"_s, u"h"_s);
    format.remove(QRegularExpression(u"[:.]ss?"_s));
    return locale.toString(QDateTime::fromSecsSinceEpoch(seconds).time(), format);
}

void sortSoonestFirst(QList<Reminder>& list) {
    // Stable, so reminders with the same start keep the order they had.
    std::stable_sort(list.begin(), list.end(),
                     [](const Reminder& a, const Reminder& b) { return a.start < b.start; });
}
} // namespace

QString Reminder::key() const {
    // The start is part of the identity: a reminder that followGuide() moves gets a new key, and
    // two showings on one channel can each have a reminder.
    return u"%1|%2|%3"_s.arg(playlistId, streamId).arg(start);
}

QJsonObject Reminder::toJson() const {
    // The playlist id is left out because store() groups the reminders under it and load() passes
    // it back in.
    return {{u"streamId"_s, streamId}, {u"epgChannelId"_s, epgChannelId}, {u"channelName"_s, channelName},
            {u"title"_s, title},       {u"start"_s, double(start)},       {u"stop"_s, double(stop)}};
}

std::optional<Reminder> Reminder::fromJson(const QString& playlistId, const QJsonObject& o) {
    Reminder r;
    r.playlistId = playlistId;
    r.streamId = o.value(u"streamId"_s).toString();
    r.epgChannelId = o.value(u"epgChannelId"_s).toString();
    r.channelName = o.value(u"channelName"_s).toString().left(maxTextLength);
    r.title = o.value(u"title"_s).toString().left(maxTextLength);
    const auto start = seconds(o.value(u"start"_s));
    const auto stop = seconds(o.value(u"stop"_s));
    // A reminder needs a playlist, a stream and a positive start; the texts may be empty.
    if (r.playlistId.isEmpty() || r.streamId.isEmpty() || !start || *start <= 0)
        return std::nullopt;
    r.start = *start;
    // A missing stop, or one not after the start, becomes the start, so stop is never before
    // start.
    r.stop = stop && *stop > *start ? *stop : *start;
    return r;
}

std::optional<Reminder> Reminder::fromMap(const QVariantMap& m) {
    QJsonObject o = QJsonObject::fromVariantMap(m);
    // A search result names its channel "name".
    if (!o.contains(u"channelName"_s))
        o.insert(u"channelName"_s, o.value(u"name"_s));
    return fromJson(m.value(u"playlistId"_s).toString(), o);
}

void ReminderListModel::setReminders(const QList<Reminder>& list) {
    beginResetModel();
    m_list = list;
    endResetModel();
}

int ReminderListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: its rows have no children.
    return parent.isValid() ? 0 : int(m_list.size());
}

QVariant ReminderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_list.size())
        return {};
    const Reminder& r = m_list.at(index.row());
    switch (role) {
    case KeyRole:
        return r.key();
    case TitleRole:
        return r.title;
    case ChannelRole:
        return r.channelName;
    case WhenRole:
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(r.start).date(), QLocale::ShortFormat) +
               u' ' + clockText(r.start);
    default:
        return {};
    }
}

QHash<int, QByteArray> ReminderListModel::roleNames() const {
    return {{KeyRole, "reminderKey"}, {TitleRole, "title"}, {ChannelRole, "channelName"}, {WhenRole, "when"}};
}

ReminderService::ReminderService(Settings* settings, DesktopNotifications* notifications, Clock clock,
                                 QObject* parent)
    : QObject(parent), m_settings(settings), m_notifications(notifications), m_clock(std::move(clock)) {
    g_instance = this;
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReminderService::check);
    if (m_settings) {
        connect(m_settings, &Settings::reminderLeadMinutesChanged, this, [this] {
            emit leadMinutesChanged();
            check();
        });
        // store() writes to the same setting this listens to. The flag keeps the service's own
        // write from reloading the list, while a change made elsewhere does reload it.
        connect(m_settings, &Settings::remindersChanged, this, [this] {
            if (!m_storing)
                load();
        });
    }
    if (m_notifications) {
        connect(m_notifications, &DesktopNotifications::actionInvoked, this,
                [this](uint id, const QString& action) {
                    const auto it = m_shown.constFind(id);
                    if (it == m_shown.cend())
                        return;
                    // Copied first, because erasing invalidates the iterator. "dismiss" needs no
                    // branch of its own: dropping the entry and its toast is all it does.
                    const Reminder r = *it;
                    m_shown.erase(it);
                    if (m_toast.key() == r.key())
                        dismissToast();
                    if (action == QLatin1String("watch") || action == QLatin1String("default"))
                        emit watchRequested(watchRequest(r));
                });
        connect(m_notifications, &DesktopNotifications::closed, this,
                [this](uint id) { m_shown.remove(id); });
    }
    load();
}

ReminderService::~ReminderService() {
    if (g_instance == this)
        g_instance = nullptr;
}

ReminderService* ReminderService::instance() {
    return g_instance;
}

qint64 ReminderService::now() const {
    return (m_clock ? m_clock() : QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
}

int ReminderService::leadMinutes() const {
    return m_settings ? m_settings->reminderLeadMinutes() : Settings::defaultReminderLeadMinutes;
}

void ReminderService::setLeadMinutes(int minutes) {
    if (m_settings)
        m_settings->setReminderLeadMinutes(minutes);
}

QString ReminderService::toastText() const {
    return toastVisible() ? describe(m_toast, now()) : QString();
}

// Rebuilds the list from the settings, skipping entries that cannot be read and repeats of a key.
// The closing check() also deals with what fell due while the program was not running: at 20:30 a
// programme from 20:00 to 21:00 is still announced, as "On now", and one that ended at 20:15 is
// dropped.
void ReminderService::load() {
    QList<Reminder> list;
    const QJsonObject stored = m_settings ? m_settings->reminders() : QJsonObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        for (const QJsonValue& v : it.value().toArray()) {
            const auto r = Reminder::fromJson(it.key(), v.toObject());
            if (r && std::none_of(list.begin(), list.end(),
                                  [&](const Reminder& o) { return o.key() == r->key(); }))
                list << *r;
        }
    }
    sortSoonestFirst(list);
    m_reminders = list;
    m_list.setReminders(m_reminders);
    ++m_revision;
    emit remindersChanged();
    check();
}

void ReminderService::store() {
    QJsonObject byProvider;
    for (const Reminder& r : std::as_const(m_reminders)) {
        QJsonArray list = byProvider.value(r.playlistId).toArray();
        list.append(r.toJson());
        byProvider.insert(r.playlistId, list);
    }
    m_storing = true;
    if (m_settings)
        m_settings->setReminders(byProvider);
    m_storing = false;
    m_list.setReminders(m_reminders);
    ++m_revision;
    emit remindersChanged();
}

bool ReminderService::add(const QVariantMap& programme) {
    const auto r = Reminder::fromMap(programme);
    // Only a programme still to come is accepted, and just once. One that starts in 3 minutes with
    // a lead of 5 is accepted, then announced and removed at once by the check() below.
    if (!r || r->start <= now() || has(r->playlistId, r->streamId, r->start))
        return false;
    m_reminders << *r;
    sortSoonestFirst(m_reminders);
    store();
    check();
    return true;
}

bool ReminderService::has(const QString& playlistId, const QString& streamId, qint64 start) const {
    return std::any_of(m_reminders.begin(), m_reminders.end(), [&](const Reminder& r) {
        return r.playlistId == playlistId && r.streamId == streamId && r.start == start;
    });
}

void ReminderService::cancel(const QString& key) {
    if (m_reminders.removeIf([&](const Reminder& r) { return r.key() == key; }) > 0) {
        store();
        // Taking one away cannot make another due, so setting the timer is enough.
        schedule();
    }
}

void ReminderService::cancelProgramme(const QString& playlistId, const QString& streamId, qint64 start) {
    // The key is built from playlist, stream and start alone, so the other fields can stay empty.
    cancel(Reminder{playlistId, streamId, {}, {}, {}, start, 0}.key());
}

void ReminderService::watchToast() {
    if (!toastVisible())
        return;
    // dismissToast() clears m_toast, so the request is made from a copy.
    const Reminder r = m_toast;
    dismissToast();
    emit watchRequested(watchRequest(r));
}

void ReminderService::dismissToast() {
    if (!toastVisible())
        return;
    m_toast = {};
    emit toastChanged();
}

// Moves reminders along when a new guide shows their programme at another time. A programme is
// recognised by guide channel and exact title, so reminders without a guide channel are passed
// over. All matches are gathered first and the list is changed afterwards, since `mine` holds
// indexes into it.
void ReminderService::followGuide(const QString& playlistId, const QJsonArray& programmes) {
    QList<int> mine;
    for (int i = 0; i < m_reminders.size(); ++i)
        if (m_reminders[i].playlistId == playlistId && !m_reminders[i].epgChannelId.isEmpty())
            mine << i;
    if (mine.isEmpty() || programmes.isEmpty())
        return;
    struct Found {
        bool atTime = false;
        std::optional<std::pair<qint64, qint64>> nearest;
    };
    QList<Found> found(mine.size());
    const qint64 t = now();
    for (const QJsonValue& v : programmes) {
        const QJsonObject p = v.toObject();
        const QString channel = p.value(u"channel_id"_s).toString();
        const QString title = p.value(u"title"_s).toString();
        for (int j = 0; j < mine.size(); ++j) {
            const Reminder& r = m_reminders[mine[j]];
            if (channel != r.epgChannelId || title != r.title)
                continue;
            const auto start = seconds(p.value(u"start"_s));
            const auto stop = seconds(p.value(u"stop"_s));
            if (!start)
                continue;
            // A showing at the old time settles it, even when the guide also lists others nearby.
            if (*start == r.start) {
                found[j].atTime = true;
                continue;
            }
            const qint64 distance = std::abs(*start - r.start);
            // A showing that has already begun is no use as a new time, nor is one more than a day
            // away.
            if (*start <= t || distance > followWindowSeconds)
                continue;
            // For a reminder at 20:00 with showings at 20:15 and 23:00, the distances are 900 and
            // 10800 seconds, so 20:15 wins. At equal distance the one listed first stays.
            if (!found[j].nearest || distance < std::abs(found[j].nearest->first - r.start))
                found[j].nearest = std::pair(*start, stop && *stop > *start ? *stop : *start);
        }
    }
    bool moved = false;
    for (int j = 0; j < mine.size(); ++j) {
        if (found[j].atTime || !found[j].nearest)
            continue; // still there, or nowhere to be found: kept as it was
        Reminder& r = m_reminders[mine[j]];
        r.start = found[j].nearest->first;
        r.stop = found[j].nearest->second;
        moved = true;
    }
    if (!moved)
        return;
    // Two reminders for the same title can land on the same showing and then share a key; the
    // first in the list is kept.
    QList<Reminder> unique;
    for (const Reminder& r : std::as_const(m_reminders))
        if (std::none_of(unique.begin(), unique.end(), [&](const Reminder& o) { return o.key() == r.key(); }))
            unique << r;
    m_reminders = unique;
    sortSoonestFirst(m_reminders);
    store();
    // If the new time is already within the lead, schedule() sets a wait of 0 and check()
    // announces it from the event loop.
    schedule();
}

void ReminderService::check() {
    const qint64 t = now();
    const qint64 lead = qint64(leadMinutes()) * 60;
    QList<Reminder> due;
    // With a lead of 5 minutes, a programme from 20:00 to 21:00 is due from 19:55 and too late
    // from 21:00. Without a known stop it is too late from 20:00 on.
    const qsizetype removed = m_reminders.removeIf([&](const Reminder& r) {
        if (t >= std::max(r.stop, r.start))
            return true; // over before it could be shown
        if (t >= r.start - lead) {
            due << r;
            return true;
        }
        return false;
    });
    // Saved before anything is shown, so a reminder already announced does not come back after a
    // restart.
    if (removed > 0)
        store();
    for (const Reminder& r : std::as_const(due))
        fire(r);
    schedule();
}

void ReminderService::schedule() {
    if (m_reminders.isEmpty()) {
        m_timer.stop();
        return;
    }
    const qint64 lead = qint64(leadMinutes()) * 60;
    qint64 next = m_reminders.first().start - lead;
    for (const Reminder& r : std::as_const(m_reminders))
        next = std::min(next, r.start - lead);
    // A reminder due in 30 seconds waits 30000 ms. One due in three hours waits 60000, after which
    // check() finds nothing and comes back here. One overdue waits 0.
    const qint64 waitMs = std::clamp((next - now()) * 1000, qint64(0), maxWaitMs);
    m_timer.start(int(waitMs));
}

void ReminderService::fire(const Reminder& r) {
    if (m_notifications) {
        // The server's answer comes later, when the service may be gone, so the callback holds a
        // guarded pointer and its own copy of the reminder. Without the entry in m_shown a click
        // on the notification would be ignored; id 0 means it was not shown.
        QPointer<ReminderService> self(this);
        m_notifications->notify(r.title, describe(r, now()),
                                {u"watch"_s, u"Watch now"_s, u"dismiss"_s, u"Dismiss"_s}, [self, r](uint id) {
                                    if (self && id != 0)
                                        self->m_shown.insert(id, r);
                                });
    }
    if (m_windowFocused && m_windowFocused()) {
        // There is one toast, so a later reminder replaces it. When several fall due together, the
        // one that starts last stays visible.
        m_toast = r;
        emit toastChanged();
    }
}

QVariantMap ReminderService::watchRequest(const Reminder& r) {
    // Asks for the channel and carries no start time, so what opens is whatever the channel shows
    // by then.
    return {{u"kind"_s, u"channel"_s},
            {u"playlistId"_s, r.playlistId},
            {u"streamId"_s, r.streamId},
            {u"fullscreen"_s, true}};
}

QString ReminderService::describe(const Reminder& r, qint64 now) {
    const QString channel = r.channelName.isEmpty() ? QString() : u" on "_s + r.channelName;
    // Depends on the time passed in: a toast that read "Starts at" gives "On now" when its text is
    // read again after the start.
    if (r.start <= now)
        return u"On now"_s + channel;
    // Both values go in with one call, so a channel name that contains "%1" is not filled in
    // itself.
    return u"Starts at %1%2"_s.arg(clockText(r.start), channel);
}

} // namespace kelora
