#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace kelora {

// Network access for the QML engine (remote images such as channel logos): responses are kept
// in a disk cache below `cacheDir` and read from it first, so scrolling a guide a second time,
// or after a restart, draws logos without waiting for the network. Under ./run --demo it also
// reaches the demo provider's host name at the demo's loopback address, the way the program's
// own HTTP client does (host/demo_host.h).
class QmlNetworkAccessFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit QmlNetworkAccessFactory(QString cacheDir) : m_cacheDir(std::move(cacheDir)) {}
    QNetworkAccessManager* create(QObject* parent) override;

    static constexpr qint64 cacheBytes = 200LL * 1024 * 1024;

private:
    QString m_cacheDir;
};

} // namespace kelora
