#include "account_server.h"

#include "host/http_client.h"

#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace kelora::test {

AccountServer::AccountServer() : m_process(new QProcess) {
    const QString portFile = m_dir.path() + "/port";
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_dir.path() + "/server.log");
    // The server goes with the test, even when the test crashes.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The tests sign up and in far more often than people do; the server's limits would refuse them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"KELORA_AUTH_RATE_LIMIT"_s, u"off"_s);
    env.insert(u"KELORA_SIGNUP_RATE_LIMIT"_s, u"off"_s);
    env.insert(u"KELORA_MAIL_RATE_LIMIT"_s, u"off"_s);
    m_process->setProcessEnvironment(env);
    m_process->start(
        u"" KELORA_BUILD_DIR "/kelora-account-server"_s,
        {"serve", "--http=127.0.0.1:0", "--port-file=" + portFile, "--dir=" + m_dir.path() + "/pb"});
    if (!m_process->waitForStarted(10000))
        return;
    // The server writes the port it bound; then it answers health checks.
    int port = 0;
    for (int i = 0; i < 300 && port == 0; ++i) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            port = file.readAll().trimmed().toInt();
        else
            QThread::msleep(50);
    }
    for (int i = 0; port != 0 && i < 150; ++i) {
        HttpRequest health;
        health.url = u"http://127.0.0.1:%1/api/health"_s.arg(port);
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
