#include "account/session_controller.h"
#include "cli.h"
#include "loader/playlists.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTextStream>
#include <cstdio>

namespace kelora::cli {

namespace {
QJsonObject publicUser(const QJsonObject& user) {
    return {{"id", user.value("id")}, {"email", user.value("email")}};
}

// A provider as shown to a terminal: everything but the password.
QJsonObject publicProvider(const ProviderMeta& m) {
    QJsonObject o = m.toJson();
    o.remove("password");
    return o;
}
} // namespace

// kelora-cli account login <email> [<password> | --password-stdin] | logout | whoami | devices | playlists
int accountCommand(const QStringList& args) {
    const QString usage =
        QStringLiteral("usage: kelora-cli account login <email> [<password>|--password-stdin] | logout | "
                       "whoami | devices | playlists");
    if (args.isEmpty()) {
        printError(usage);
        return 2;
    }
    SessionStore store;
    auto client = std::make_shared<AccountClient>(&store);
    SessionController session(client);
    QCoro::waitFor(session.refresh());
    const QString verb = args.first();

    if (verb == "login") {
        if (args.size() < 2) {
            printError(usage);
            return 2;
        }
        QString password = args.value(2);
        if (password.isEmpty() || password == "--password-stdin")
            password = QTextStream(stdin).readLine();
        const Status s = QCoro::waitFor(session.login(args.at(1), password));
        if (!s) {
            printError(s.error());
            return 1;
        }
        printJson(QJsonObject{{"user", publicUser(session.userJson())}, {"device", session.deviceJson()}});
        return 0;
    }
    if (verb == "logout") {
        QCoro::waitFor(session.logout());
        printJson(QJsonObject{{"signedIn", false}});
        return 0;
    }
    if (!session.signedIn()) {
        printError(QStringLiteral("Not authenticated"));
        return 1;
    }
    if (verb == "whoami") {
        printJson(QJsonObject{{"user", publicUser(session.userJson())}, {"device", session.deviceJson()}});
        return 0;
    }
    if (verb == "devices") {
        const auto devices =
            QCoro::waitFor(client->listAll(QStringLiteral("devices"), QString(), QStringLiteral("-created")));
        if (!devices) {
            printError(devices.error());
            return 1;
        }
        printJson(devices.value());
        return 0;
    }
    if (verb == "playlists") {
        const auto metas = QCoro::waitFor(listProviderMetas(client));
        if (!metas) {
            printError(metas.error());
            return 1;
        }
        QJsonArray out;
        for (const ProviderMeta& m : metas.value())
            out.append(publicProvider(m));
        printJson(out);
        return 0;
    }
    printError(usage);
    return 2;
}

} // namespace kelora::cli
