#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kelora::test {

using Qt::Literals::StringLiterals::operator""_s;

// The real account server (build/kelora-account-server) on 127.0.0.1 and the port it bound, with a
// temporary data directory and its sign-in and sign-up rate limits off, for the lifetime of this
// object.
class AccountServer {
public:
    AccountServer();
    ~AccountServer();
    bool isRunning() const { return m_port > 0; }
    QString url() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

} // namespace kelora::test
