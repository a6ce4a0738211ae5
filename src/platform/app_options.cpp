#include "app_options.h"

namespace kelora {

namespace {
QString& overrideUrl() {
    static QString url;
    return url;
}
} // namespace

QString AppOptions::accountServer() {
    if (!overrideUrl().isEmpty())
        return overrideUrl();
    return qEnvironmentVariable("KELORA_ACCOUNT_SERVER");
}

void AppOptions::setAccountServer(const QString& url) {
    overrideUrl() = url;
}

} // namespace kelora
