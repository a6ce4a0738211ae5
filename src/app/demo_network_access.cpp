#include "demo_network_access.h"

#include "host/demo_host.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace kelora {

namespace {
class DemoNetworkAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        QNetworkRequest direct(request);
        direct.setUrl(demo_host::directUrl(request.url()));
        return QNetworkAccessManager::createRequest(op, direct, data);
    }
};
} // namespace

QNetworkAccessManager* DemoNetworkAccessFactory::create(QObject* parent) {
    return new DemoNetworkAccessManager(parent);
}

} // namespace kelora
