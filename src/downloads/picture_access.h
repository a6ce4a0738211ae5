#pragma once

#include "platform/result.h"

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace kelora {

// Whether a picture address from a provider may be fetched: the download URL check (http or
// https, no local host or address, not the account server).
Status validatePictureUrl(const QString& url);

// Network access for the QML engine, which only loads pictures a provider names (logos, posters,
// backdrops). Each is fetched by the program's own HTTP client under the download rules: the
// address check on every connection and redirect, at most `maxBytes`, within `timeoutMs`.
// Responses are kept in a disk cache below `cacheDir` and read from it first, so scrolling a guide
// a second time, or after a restart, draws logos without waiting for the network.
class PictureAccessFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit PictureAccessFactory(QString cacheDir) : m_cacheDir(std::move(cacheDir)) {}
    QNetworkAccessManager* create(QObject* parent) override;

    static constexpr qint64 cacheBytes = 200LL * 1024 * 1024;
    static constexpr qint64 maxBytes = 10LL * 1024 * 1024;
    static constexpr int timeoutMs = 20000;

private:
    QString m_cacheDir;
};

} // namespace kelora
