#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>

namespace kelora {

// The desktop's notifications (org.freedesktop.Notifications) on the session bus: shows one with
// actions and reports which action the user chose.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

    // `actions`: key and label pairs. `shown` gets the notification's id (0 when none could be shown).
    void notify(const QString& summary, const QString& body, const QStringList& actions,
                std::function<void(uint)> shown = {});
    void close(uint id);

signals:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    // Until the server says otherwise its body is taken to read markup.
    bool m_bodyMarkup = true;
};

} // namespace kelora
