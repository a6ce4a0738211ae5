/*
 * Runs a Python web server as a child process for tests and drives it over HTTP. Construction
 * blocks until the child prints its port, and a port left at 0 is how isRunning() reports a failed
 * start. Tests then add canned routes or read the request log through control paths below
 * /__fixture/, on the same port as the media addresses.
 */
#include "fixture_server.h"

#include "host/http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace kelora::test {

FixtureServer::FixtureServer(const QString& root, const QStringList& plugins) : m_process(new QProcess) {
    m_root = root.isEmpty() ? QDir::tempPath() : root;
    QStringList args{u"" KELORA_FIXTURES_DIR "/fixture_server.py"_s, "--root", m_root};
    for (const QString& p : plugins)
        args << "--plugin" << p;
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(u"python3"_s, args);
    if (!m_process->waitForStarted(10000))
        return;
    QByteArray line;
    // The port line can arrive in pieces, so output is gathered until a newline: "PORT 81" and
    // "23\n" join to 8123. Each wait allows 20 s, and silence or an early exit ends the loop.
    while (!line.contains('\n') && m_process->waitForReadyRead(20000))
        line += m_process->readAll();
    if (line.startsWith("PORT "))
        m_port = line.mid(5).trimmed().toInt();
}

FixtureServer::~FixtureServer() {
    m_process->kill();
    m_process->waitForFinished(3000);
}

QString FixtureServer::url(const QString& path) const {
    return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path);
}

QString FixtureServer::namedUrl(const QString& path) const {
    return u"http://%1:%2%3"_s.arg(testHost()).arg(m_port).arg(path);
}

QString FixtureServer::resolveEntry() const {
    return u"%1:%2:127.0.0.1"_s.arg(testHost()).arg(m_port);
}

void FixtureServer::route(const QJsonObject& route) {
    HttpRequest r;
    r.url = url("/__fixture/route");
    r.method = "POST";
    r.body = QJsonDocument(route).toJson(QJsonDocument::Compact);
    r.timeoutMs = 10000;
    HttpClient::perform(r);
}

void FixtureServer::reset() {
    HttpRequest r;
    r.url = url("/__fixture/reset");
    r.method = "POST";
    r.timeoutMs = 10000;
    HttpClient::perform(r);
}

QJsonArray FixtureServer::requests() const {
    HttpRequest r;
    r.url = url("/__fixture/requests");
    r.timeoutMs = 10000;
    return QJsonDocument::fromJson(HttpClient::perform(r).body).array();
}

} // namespace kelora::test
