#include "account_server.h"

#include "host/http_client.h"

#include <QTcpServer>
#include <QThread>

namespace kelora::test {

namespace {
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

AccountServer::AccountServer() : m_process(new QProcess) {
    const int port = freePort();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_dir.path() + "/server.log");
    m_process->start(
        QStringLiteral(KELORA_BUILD_DIR "/kelora-account-server"),
        {"serve", QStringLiteral("--http=127.0.0.1:%1").arg(port), "--dir=" + m_dir.path() + "/pb"});
    if (!m_process->waitForStarted(10000))
        return;
    for (int i = 0; i < 150; ++i) {
        HttpRequest health;
        health.url = QStringLiteral("http://127.0.0.1:%1/api/health").arg(port);
        health.timeoutMs = 1000;
        if (HttpClient::perform(health).status == 200) {
            m_port = port;
            return;
        }
        QThread::msleep(100);
    }
}

AccountServer::~AccountServer() {
    m_process->terminate();
    if (!m_process->waitForFinished(5000))
        m_process->kill();
}

} // namespace kelora::test
