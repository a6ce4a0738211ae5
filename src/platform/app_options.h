#pragma once

#include <QString>

namespace kelora {

// Start-up options shared by the app and kelora-cli.
class AppOptions {
public:
    // The account server's base URL from --account-server or KELORA_ACCOUNT_SERVER; empty when
    // neither is given (the built-in default then applies).
    static QString accountServer();
    static void setAccountServer(const QString& url);
    // Where accountServer() comes from: "option", "environment", or empty for neither.
    static QString accountServerSource();
};

} // namespace kelora
