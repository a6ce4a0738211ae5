#include "account/session_controller.h"
#include "cli.h"
#include "loader/playlists.h"
#include "platform/async.h"
#include "platform/settings.h"
#include "provider/m3u.h"
#include "provider/xtream_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTextStream>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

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

// The password argument, or the first line of stdin for "--password-stdin" or none given (so that
// scripts can keep passwords off the command line, where every user can read them).
QString passwordFrom(const QString& argument) {
    if (argument.isEmpty() || argument == "--password-stdin")
        return QTextStream(stdin).readLine();
    return argument;
}

std::optional<QString> takeOption(QStringList& args, const QString& name) {
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return std::nullopt;
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue numberOrNull(const std::optional<qint64>& n) {
    return n ? QJsonValue(*n) : QJsonValue();
}

// Adds a provider the way the providers page saves a new one: check the fields, check the provider
// (Xtream login and counts, or the playlist's counts), then write the record with what the check
// found. The catalogue is not loaded here; `kelora-cli sync` does that.
int addPlaylist(AccountClient& client, const QString& userId, QStringList args) {
    const QString usage = u"usage: kelora-cli account add-playlist --name NAME --type m3u|xstream --url URL "
                          "[--username USER --password-stdin] [--epg-url URL]"_s;
    const QString name = takeOption(args, "--name").value_or(QString()).trimmed();
    const auto type = kinds::providerTypeFromText(takeOption(args, "--type").value_or(QString()));
    QString url = takeOption(args, "--url").value_or(QString()).trimmed();
    const QString username = takeOption(args, "--username").value_or(QString()).trimmed();
    const QString epgUrl = takeOption(args, "--epg-url").value_or(QString()).trimmed();
    const bool passwordStdin = args.removeAll("--password-stdin") > 0;
    if (!args.isEmpty() || !type) {
        printError(usage);
        return 2;
    }
    if (name.isEmpty()) {
        printError(u"Name is required"_s);
        return 1;
    }
    if (url.isEmpty()) {
        printError(u"URL is required"_s);
        return 1;
    }
    if (!url.startsWith("http://", Qt::CaseInsensitive) && !url.startsWith("https://", Qt::CaseInsensitive))
        url.prepend("http://");
    QJsonObject record{
        {"name", name}, {"url", url}, {"type", toText(*type)}, {"enabled", true}, {"user", userId}};
    if (type == ProviderType::Xtream) {
        const QString password = passwordStdin ? QTextStream(stdin).readLine() : QString();
        record.insert("username", textOrNull(username));
        record.insert("password", textOrNull(password));
        const auto info = kelora::waitFor(xtreamAccountInfo(url, username, password));
        if (!info) {
            printError(info.error());
            return 1;
        }
        const QJsonObject summary = info.value().toJson();
        for (auto it = summary.begin(); it != summary.end(); ++it)
            record.insert(it.key(), it.value());
    } else {
        record.insert("epg_url", textOrNull(epgUrl));
        const auto probe = kelora::waitFor(m3uProbe(url));
        if (!probe) {
            printError(probe.error());
            return 1;
        }
        record.insert("channels", probe.value().channels);
        record.insert("categories", numberOrNull(probe.value().categories));
    }
    const auto created = kelora::waitFor(client.create(u"playlists"_s, record));
    if (!created) {
        printError(created.error());
        return 1;
    }
    printJson(publicProvider(providerMetaFromRecord(created.value())));
    return 0;
}
} // namespace

// kelora-cli account login|signup <email> [<password> | --password-stdin] | logout | whoami | devices |
// playlists | add-playlist ...
int accountCommand(const QStringList& args, Settings& settings) {
    const QString usage =
        u"usage: kelora-cli account login|signup <email> [<password>|--password-stdin] | logout | "
        "whoami | devices | playlists | add-playlist ..."_s;
    if (args.isEmpty()) {
        printError(usage);
        return 2;
    }
    SessionStore store;
    auto client = std::make_shared<AccountClient>(&store, AccountClient::resolveBaseUrl(settings));
    SessionController session(client, settings);
    kelora::waitFor(session.refresh());
    const QString verb = args.first();

    if (verb == "login" || verb == "signup") {
        if (args.size() < 2) {
            printError(usage);
            return 2;
        }
        const QString password = passwordFrom(args.value(2));
        const Status s = kelora::waitFor(verb == "login" ? session.login(args.at(1), password)
                                                         : session.signup(args.at(1), password));
        if (!s) {
            printError(s.error());
            return 1;
        }
        printJson(QJsonObject{{"user", publicUser(session.userJson())}, {"device", session.deviceJson()}});
        return 0;
    }
    if (verb == "logout") {
        kelora::waitFor(session.logout());
        printJson(QJsonObject{{"signedIn", false}});
        return 0;
    }
    if (!session.signedIn()) {
        printError(u"Not authenticated"_s);
        return 1;
    }
    if (verb == "whoami") {
        printJson(QJsonObject{{"user", publicUser(session.userJson())}, {"device", session.deviceJson()}});
        return 0;
    }
    if (verb == "devices") {
        const auto devices = kelora::waitFor(client->listAll(u"devices"_s, QString(), u"-created"_s));
        if (!devices) {
            printError(devices.error());
            return 1;
        }
        printJson(devices.value());
        return 0;
    }
    if (verb == "add-playlist")
        return addPlaylist(*client, store.userId(), args.mid(1));
    if (verb == "playlists") {
        const auto metas = kelora::waitFor(listProviderMetas(client));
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
