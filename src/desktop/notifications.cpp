/*
 * Talks to the desktop's notification server through asynchronous D-Bus calls, so a slow or absent
 * server does not block the caller. The constructor subscribes to the server's signals and asks
 * what it can do. notify() then passes the id the server gave to its callback, and the later
 * action and close signals carry that id for the caller to match.
 */
#include "notifications.h"

#include "platform/app_paths.h"
#include "platform/diagnostics.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
const QString service = u"org.freedesktop.Notifications"_s;
const QString path = u"/org/freedesktop/Notifications"_s;
} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // Signals are not filtered by id, so those for other programs' notifications can arrive too;
    // receivers must check for ids they know.
    m_bus.connect(service, path, service, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, service, u"NotificationClosed"_s, this, SLOT(onClosed(uint, uint)));
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(service, path, service, u"GetCapabilities"_s)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // After an error m_bodyMarkup stays true, and text goes on being escaped.
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(u"body-markup"_s);
    });
}

void DesktopNotifications::notify(const QString& summary, const QString& body, const QStringList& actions,
                                  std::function<void(uint)> shown) {
    // A server that reads markup in the body gets a provider's text escaped, so that it stays text.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, u"Notify"_s);
    // The 0 asks for a new notification instead of replacing one, and the -1 at the end leaves the
    // display time to the server.
    call << QString::fromLatin1(app::productName) << uint(0) << QString::fromLatin1(app::identifier)
         << summary << (m_bodyMarkup ? body.toHtmlEscaped() : body) << actions
         << QVariantMap{{u"desktop-entry"_s, QString::fromLatin1(app::identifier)},
                        {u"category"_s, u"x-kelora.reminder"_s}}
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The callback runs later, from the event loop. The watcher is a child of this object, so if
    // the object goes first the callback is not called.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, shown = std::move(shown)] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            diag::warn(u"desktop"_s, u"A notification could not be shown: %1"_s.arg(reply.error().message()));
        if (shown)
            shown(reply.isError() ? 0 : reply.value());
    });
}

void DesktopNotifications::close(uint id) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, u"CloseNotification"_s);
    call << id;
    m_bus.asyncCall(call);
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
    emit actionInvoked(id, action);
}

void DesktopNotifications::onClosed(uint id, uint) {
    emit closed(id);
}

} // namespace kelora
