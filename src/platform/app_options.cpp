/*
 * Resolves the account server's address: a non-empty URL given to setAccountServer() wins over the
 * environment variable.
 */
#include "app_options.h"

using namespace Qt::StringLiterals;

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

// Must test in the same order as accountServer(), or the source named would not match the address.
QString AppOptions::accountServerSource() {
    if (!overrideUrl().isEmpty())
        return u"option"_s;
    return qEnvironmentVariableIsEmpty("KELORA_ACCOUNT_SERVER") ? QString() : u"environment"_s;
}

void AppOptions::setAccountServer(const QString& url) {
    overrideUrl() = url;
}

} // namespace kelora
