#pragma once

#include <QQmlNetworkAccessManagerFactory>

namespace kelora {

// Network access for the QML engine (remote images): a disk cache for posters and backdrops, and
// the demo provider's host name at the demo's loopback address, the way the program's own HTTP
// client does (host/demo_host.h).
class DemoNetworkAccessFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override;
};

} // namespace kelora
