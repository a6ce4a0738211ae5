#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>

namespace kelora::test {

// A second connection to the session bus, as another program would hold. Calls wait with the
// event loop turning, since the service answering them lives on this very thread.
class BusClient {
public:
    explicit BusClient(const QString& name)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {}
    ~BusClient() { QDBusConnection::disconnectFromBus(m_bus.name()); }
    QDBusConnection& bus() { return m_bus; }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& args = {}) {
        QDBusMessage msg = QDBusMessage::createMethodCall(service, path, interface, method);
        msg.setArguments(args);
        QDBusPendingCall pending = m_bus.asyncCall(msg, 10000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 15000))
            return {};
        return pending.reply();
    }
    QVariant property(const QString& service, const QString& path, const QString& interface,
                      const QString& name) {
        const QDBusMessage reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

private:
    QDBusConnection m_bus;
};

} // namespace kelora::test
