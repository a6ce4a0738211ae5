#pragma once

#include "account/account_client.h"
#include "account/session_controller.h"
#include "account/session_store.h"
#include "platform/app_paths.h"
#include "platform/settings.h"

#include <memory>

namespace kelora::test {

// One installation of the program: its own settings, session store, client and controller.
struct Installation {
    Settings settings{AppPaths::dataDir()};
    SessionStore store;
    std::shared_ptr<AccountClient> client;
    SessionController controller;
    explicit Installation(const QString& url)
        : client(std::make_shared<AccountClient>(&store, url)), controller(client, settings) {}
};

} // namespace kelora::test
