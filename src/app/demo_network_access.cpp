#include "demo_network_access.h"

#include "host/demo_host.h"
#include "platform/app_paths.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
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
        // Posters and backdrops come from the disk cache when they are there, whatever their
        // headers say, so that scrolling a grid again never waits on the network.
        direct.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(op, direct, data);
    }
};
} // namespace

QNetworkAccessManager* DemoNetworkAccessFactory::create(QObject* parent) {
    auto* manager = new DemoNetworkAccessManager(parent);
    auto* cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(AppPaths::dataDir() + QLatin1String("/image-cache"));
    cache->setMaximumCacheSize(256LL * 1024 * 1024);
    manager->setCache(cache);
    return manager;
}

} // namespace kelora
