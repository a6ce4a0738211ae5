// The screenshot tour's steps for programme reminders: the guide with a reminder set from the
// channel menu, and the in-app toast of a reminder that is due.
#include "desktop/reminders.h"
#include "screenshot_tour.h"

#include <QDateTime>
#include <QQuickItem>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace kelora {

QCoro::Task<bool> ScreenshotTour::reminderSteps() {
    ReminderService* reminders = ReminderService::instance();
    QQuickItem* screen = item(u"page:epg"_s);
    QObject* model = screen ? screen->property("model").value<QObject*>() : nullptr;
    if (!reminders || !model)
        co_return false;

    // "Remind me" from the first row's menu: the guide marks the programme.
    click(u"channelNumber"_s);
    if (!co_await untilShowing(u"actionMenuItem:remind"_s))
        co_return false;
    click(u"actionMenuItem:remind"_s);
    if (!co_await until([reminders] { return reminders->count() > 0; }, u"the reminder"_s) ||
        !co_await untilShowing(u"reminderMark"_s) || !co_await shoot(u"26-guide-reminder"_s))
        co_return false;

    // A reminder that is due while the window has focus shows its toast: the next programme of
    // the second row, as if it began a minute from now.
    m_window->requestActivate();
    if (!co_await until([this] { return m_window->isActive(); }, u"the focused window"_s))
        co_return false;
    QVariantMap programme;
    QMetaObject::invokeMethod(model, "reminderTarget", Q_RETURN_ARG(QVariantMap, programme), Q_ARG(int, 1),
                              Q_ARG(double, -1));
    if (programme.isEmpty())
        co_return false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    programme.insert(u"start"_s, double(now + 60));
    programme.insert(u"stop"_s, double(now + 1800));
    reminders->add(programme);
    if (!co_await untilShowing(u"reminderToast"_s) || !co_await shoot(u"27-reminder-toast"_s))
        co_return false;
    click(u"reminderDismiss"_s);
    co_return co_await until([this] { return !item(u"reminderToast"_s); }, u"the dismissed toast"_s);
}

} // namespace kelora
