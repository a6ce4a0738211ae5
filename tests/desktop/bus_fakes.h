#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <memory>
#include <unistd.h>

namespace kelora::test {

// Stand-ins for desktop services that do not run in tests. Each answers on a bus connection of
// its own from a thread of its own, so that a caller that blocks on this thread still gets its
// answer, and records what it was asked.
class FakeService : public QObject {
    Q_OBJECT
public:
    // Call log entries: "Method:arg,arg".
    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

protected:
    void record(const QString& call) {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

class FakeScreenSaver : public FakeService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        const uint cookie = ++m_next + 100;
        record(QStringLiteral("Inhibit:%1,%2=%3").arg(application, reason).arg(cookie));
        return cookie;
    }
    void UnInhibit(uint cookie) { record(QStringLiteral("UnInhibit:%1").arg(cookie)); }

private:
    uint m_next = 0;
};

// The login manager's Inhibit: hands out the write end of a pipe; the lock is held while any
// copy of it is open, which the test sees on the read end.
class FakeLogin : public FakeService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    int readEnd = -1;
    ~FakeLogin() override {
        if (readEnd >= 0)
            ::close(readEnd);
    }
public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        record(QStringLiteral("Inhibit:%1,%2,%3,%4").arg(what, who, why, mode));
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        readEnd = fds[0];
        QDBusUnixFileDescriptor fd(fds[1]); // a copy
        ::close(fds[1]);
        return fd;
    }
};

class FakeNotifications : public FakeService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id;
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown() const {
        QMutexLocker lock(&m_shownMutex);
        return m_shown;
    }
public slots:
    QStringList GetCapabilities() {
        return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
    }
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        QMutexLocker lock(&m_shownMutex);
        const uint id = uint(m_shown.size()) + 1;
        m_shown << Shown{id, summary, body, actions, hints};
        record(QStringLiteral("Notify:%1").arg(app));
        return id;
    }
    void CloseNotification(uint id) { record(QStringLiteral("Close:%1").arg(id)); }
    // The user's click on an action, sent from the service's thread.
    void invoke(uint id, const QString& action) {
        QMetaObject::invokeMethod(this, [this, id, action] { emit ActionInvoked(id, action); });
    }
signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    mutable QMutex m_shownMutex;
    QList<Shown> m_shown;
};

// Runs a fake under a well-known name on its own connection and thread while it lives.
template <typename Fake> class Hosted {
public:
    Hosted(const QString& connection, const QString& service, const QString& path) : m_name(connection) {
        m_thread.start();
        m_fake = std::make_unique<Fake>();
        m_fake->moveToThread(&m_thread);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        // Registered from its own thread: the relay of its signals is made there, as its child.
        bool registered = false;
        QMetaObject::invokeMethod(
            m_fake.get(),
            [&] {
                registered = bus.registerObject(
                    path, m_fake.get(), QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
            },
            Qt::BlockingQueuedConnection);
        m_ok = registered && bus.registerService(service);
    }
    ~Hosted() {
        QDBusConnection::disconnectFromBus(m_name);
        m_thread.quit();
        m_thread.wait();
    }
    bool ok() const { return m_ok; }
    Fake* operator->() { return m_fake.get(); }
    Fake* get() { return m_fake.get(); }

private:
    QString m_name;
    QThread m_thread;
    std::unique_ptr<Fake> m_fake;
    bool m_ok = false;
};

} // namespace kelora::test
