#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <memory>

namespace kelora::test {

using Qt::Literals::StringLiterals::operator""_s;

// The Python fixture server (tests/fixtures/fixture_server.py) on 127.0.0.1 and a free port,
// started for the lifetime of this object.
class FixtureServer {
public:
    explicit FixtureServer(const QString& root = QString(), const QStringList& plugins = {});
    ~FixtureServer();

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    // http://127.0.0.1:port + path
    QString url(const QString& path) const;
    // The same server under a non-local name (see resolveName()), for the download URL check.
    QString namedUrl(const QString& path) const;
    // "media.test:PORT:127.0.0.1": put into KELORA_TEST_RESOLVE.
    QString resolveEntry() const;
    static QString testHost() { return u"media.test"_s; }

    // Registers a canned route (see the server's docstring for the fields).
    void route(const QJsonObject& route);
    void reset();
    QJsonArray requests() const;
    QString root() const { return m_root; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_root;
    int m_port = 0;
};

} // namespace kelora::test
