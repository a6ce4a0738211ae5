#include "qml_network_access.h"

#include "host/demo_host.h"

#include <QAtomicInt>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
class QmlNetworkAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        QNetworkRequest direct(request);
        direct.setUrl(demo_host::directUrl(request.url()));
        // Logos and posters hardly change: a stored copy is good enough.
        direct.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(op, direct, data);
    }
};
} // namespace

QNetworkAccessManager* QmlNetworkAccessFactory::create(QObject* parent) {
    // The engine makes one manager per loading thread; a disk cache must not share its folder.
    static QAtomicInt made;
    auto* manager = new QmlNetworkAccessManager(parent);
    auto* cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(m_cacheDir + u"/%1"_s.arg(made.fetchAndAddRelaxed(1)));
    cache->setMaximumCacheSize(cacheBytes);
    manager->setCache(cache);
    return manager;
}

} // namespace kelora
