/*
 * Signs in and out of the account and lists or adds its devices and providers. Arguments are read
 * in two passes: the group line finds the verb, then a second line, described for that verb,
 * parses the rest. A session is started over the credential store next. Login, signup and logout
 * are handled before the signed-in check, the remaining verbs after it. User and provider records
 * pass through publicUser and publicProvider before they are printed, which keeps passwords out of
 * the output.
 */
#include "account/session_controller.h"
#include "cli.h"
#include "command_line.h"
#include "loader/playlists.h"
#include "one_run_sign_in.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings.h"
#include "provider/m3u.h"
#include "provider/xtream_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace kelora::cli {

namespace {
// Copies named fields only, so a new field of the user record stays out of the output until it is
// added here.
QJsonObject publicUser(const QJsonObject& user) {
    return {{"id", user.value("id")}, {"email", user.value("email")}};
}

// A provider as shown to a terminal: everything but the password.
QJsonObject publicProvider(const ProviderMeta& m) {
    // The password is removed by name: another secret that toJson() writes would be printed unless
    // it is removed here too.
    QJsonObject o = m.toJson();
    o.remove("password");
    return o;
}

// The password argument, or the first line of stdin when none is given (so that scripts can keep
// passwords off the command line, where every user can read them).
QString passwordFrom(const CommandLine& line) {
    // With --sign-in the first line of standard input is already that account's password.
    if (const auto& once = oneRunSignIn(); once && once->email == line.arguments().at(0))
        return once->password;
    // The option wins over a password given as the second argument. With the email alone the size
    // is 1, so stdin is read as well.
    if (line.isSet(u"password-stdin"_s) || line.arguments().size() < 2)
        return readStdinLine();
    return line.arguments().at(1);
}

// An option left out is sent to the server as null, not as an empty text.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Keeps a count that is not known (null) apart from a count of 0.
QJsonValue numberOrNull(const std::optional<qint64>& n) {
    return n ? QJsonValue(*n) : QJsonValue();
}

// Adds a provider the way the providers page saves a new one: check the fields, check the provider
// (Xtream login and counts, or the playlist's counts), then write the record with what the check
// found. The catalogue is not loaded here; `kelora-cli sync` does that.
int addPlaylist(AccountClient& client, const QString& userId, const CommandLine& line) {
    const QString name = line.value(u"name"_s).value_or(QString()).trimmed();
    const auto type = kinds::providerTypeFromText(line.value(u"type"_s).value_or(QString()));
    QString url = line.value(u"url"_s).value_or(QString()).trimmed();
    const QString username = line.value(u"username"_s).value_or(QString()).trimmed();
    const QString epgUrl = line.value(u"epg-url"_s).value_or(QString()).trimmed();
    const bool passwordStdin = line.isSet(u"password-stdin"_s);
    if (!type)
        return line.usageError(u"--type takes m3u or xstream."_s);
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
        // Stdin is read only for Xtream providers and only with --password-stdin; otherwise the
        // password is empty and goes into the record as null.
        const QString password = passwordStdin ? readStdinLine() : QString();
        record.insert("username", textOrNull(username));
        record.insert("password", textOrNull(password));
        // A failed check returns before client.create(), so a provider that cannot be reached or
        // refuses the login leaves no record in the account.
        const auto info = kelora::waitFor(xtreamAccountInfo(url, username, password));
        if (!info) {
            printError(info.error());
            return 1;
        }
        const QJsonObject summary = info.value().toJson();
        // insert() replaces a key that is already there, so where the names coincide the
        // provider's answer wins over what was typed.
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
    // Shows the record the server sent back, with whatever it added or changed, and not the one
    // built above.
    printJson(publicProvider(providerMetaFromRecord(created.value())));
    return 0;
}
} // namespace

namespace {
// One row serves two helps: the group's list of commands, and the verb's own text, where the
// summary gets a full stop appended.
struct Verb {
    QString name, summary;
};

// The names must match the texts compared in describe() and accountCommand(). A verb added here
// without a branch of its own would fall through to the playlists listing at the end.
const QList<Verb> verbs{
    {u"login"_s, u"Sign in and register this device"_s},
    {u"signup"_s, u"Create an account and sign in"_s},
    {u"logout"_s, u"Sign out and remove this device from the account"_s},
    {u"whoami"_s, u"The signed-in user and this device"_s},
    {u"devices"_s, u"The account's devices"_s},
    {u"playlists"_s, u"The account's providers (never with passwords)"_s},
    {u"add-playlist"_s, u"Check a provider and add it to the account"_s},
};

// Verbs without a branch here take no arguments or options of their own.
void describe(CommandLine& line, const QString& verb) {
    if (verb == u"login" || verb == u"signup") {
        line.argument(u"email"_s, u"The account's e-mail address."_s);
        line.argument(u"password"_s,
                      u"The password; without it (or with --password-stdin) the first line of stdin."_s, true,
                      true);
        line.option({u"password-stdin"_s}, u"Read the password from the first line of stdin."_s);
    } else if (verb == u"add-playlist") {
        line.option({u"name"_s}, u"The provider's name (required)."_s, u"name"_s);
        line.option({u"type"_s}, u"m3u or xstream (required)."_s, u"type"_s);
        line.option({u"url"_s}, u"The playlist's or the panel's address (required)."_s, u"url"_s);
        line.option({u"username"_s}, u"The Xtream Codes user name."_s, u"user"_s);
        line.option({u"password-stdin"_s}, u"Read the Xtream Codes password from the first line of stdin."_s);
        line.option({u"epg-url"_s}, u"The XMLTV guide's address (M3U providers)."_s, u"url"_s);
    }
}
} // namespace

// kelora-cli account login|signup|logout|whoami|devices|playlists|add-playlist ...
int accountCommand(const QStringList& arguments, Settings& settings) {
    CommandLine group(u"account"_s, u"The account on the account server: sign-in, devices and providers. The "
                                    "session is kept in the system's credential store."_s);
    for (const Verb& v : verbs)
        group.subcommand(v.name, v.summary);
    if (const auto exit = group.parse(arguments))
        return *exit;
    if (group.arguments().isEmpty())
        return group.usageError(u"No command given."_s);
    const QString verb = group.arguments().first();
    const auto known =
        std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.name == verb; });
    CommandLine line(u"account "_s + verb, known->summary + u'.');
    describe(line, verb);
    // mid(1) drops the verb, so the email is argument 0 and the password argument 1.
    if (const auto exit = line.parse(group.arguments().mid(1)))
        return *exit;
    const auto missing = CredentialStore::unavailable();
    // A one-run sign-in brings its own email and password, so the command can go on without a
    // credential store.
    if (missing && !oneRunSignIn()) {
        printError(*missing);
        return 1;
    }

    // Declared before the client, which keeps a pointer to it; locals are destroyed in reverse
    // order, so the store outlives both the client and the session.
    SessionStore store;
    auto client = std::make_shared<AccountClient>(&store, AccountClient::resolveBaseUrl(settings));
    SessionController session(client, settings);
    startSession(session, verb != u"login" && verb != u"signup");

    // Handled ahead of the signedIn() check, as these two verbs have to work without a session.
    if (verb == u"login" || verb == u"signup") {
        const QString email = line.arguments().at(0);
        const QString password = passwordFrom(line);
        const Status s = kelora::waitFor(verb == u"login" ? session.login(email, password)
                                                          : session.signup(email, password));
        if (!s) {
            printError(s.error());
            return 1;
        }
        printJson(QJsonObject{{"user", publicUser(session.userJson())}, {"device", session.deviceJson()}});
        return 0;
    }
    if (verb == u"logout") {
        kelora::waitFor(session.logout());
        printJson(QJsonObject{{"signedIn", false}});
        return 0;
    }
    if (!session.signedIn()) {
        // A session the server refused on the way here says so in the server's words.
        printError(store.endedReason().isEmpty() ? u"Not authenticated"_s : store.endedReason());
        return 1;
    }
    if (verb == u"whoami") {
        // Asked of the server, not only of the stored copy: a session ended elsewhere shows here.
        if (const auto self = kelora::waitFor(client->get(u"users"_s, store.userId())); !self) {
            printError(self.error());
            return 1;
        }
        // The server's reply above serves only as a check; the user printed here is the session's.
        printJson(QJsonObject{{"user", publicUser(session.userJson())}, {"device", session.deviceJson()}});
        return 0;
    }
    if (verb == u"devices") {
        const auto devices = kelora::waitFor(client->listAll(u"devices"_s, QString(), u"-created"_s));
        if (!devices) {
            printError(devices.error());
            return 1;
        }
        printJson(devices.value());
        return 0;
    }
    if (verb == u"add-playlist")
        return addPlaylist(*client, store.userId(), line);
    // Every other verb has returned by now, so this part is the playlists listing.
    const auto metas = kelora::waitFor(listProviderMetas(client)); // playlists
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

} // namespace kelora::cli
