/*
 * Refreshes an account's providers in one straight run: check the credential store, start the
 * session, sign in if asked, fetch the provider list, load the chosen providers and print the
 * outcome. The session, the provider list and the data model are given the same account client, so
 * the sign-in has to come before the other two are used. A refused sign-in or an unknown provider
 * id ends the run with 1 before any JSON is printed.
 */
#include "account/session_controller.h"
#include "cli.h"
#include "command_line.h"
#include "loader/playlists.h"
#include "loader/provider_data_model.h"
#include "one_run_sign_in.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings.h"

#include <QCoroTask>
#include <QJsonArray>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelora::cli {

// kelora-cli sync [--provider ID] [--email E --password P]: refreshes the account's providers from
// a terminal, with progress lines on stderr and the load results as JSON on stdout.
int syncCommand(const QStringList& args, Settings& settings) {
    CommandLine line(u"sync"_s, u"Fetches the signed-in account's providers and loads their catalogues and "
                                "guides into the local cache, with progress lines on stderr and one result "
                                "per provider as JSON."_s);
    line.option({u"provider"_s}, u"Only the provider with this id."_s, u"id"_s);
    line.option({u"email"_s}, u"Sign in with this e-mail address first."_s, u"email"_s);
    line.option({u"password"_s}, u"The password for --email."_s, u"password"_s, true);
    if (const auto exit = line.parse(args))
        return *exit;
    const auto missing = CredentialStore::unavailable();
    // A missing credential store stops the run unless this run has its own sign-in, whose session
    // is not kept and so needs no store.
    if (missing && !oneRunSignIn()) {
        printError(*missing);
        return 1;
    }
    // An option left out and one given as an empty text are treated alike from here on: both mean
    // "not asked for".
    const QString provider = line.value(u"provider"_s).value_or(QString());
    const QString email = line.value(u"email"_s).value_or(QString());
    const QString password = line.value(u"password"_s).value_or(QString());
    // The client gets a bare pointer to the store, so the store is declared first and is destroyed
    // last.
    SessionStore store;
    auto client = std::make_shared<AccountClient>(&store, AccountClient::resolveBaseUrl(settings));
    SessionController session(client, settings);
    startSession(session);
    if (!email.isEmpty()) {
        const Status s = kelora::waitFor(session.login(email, password));
        if (!session.signedIn()) {
            printError(s.error());
            return 1;
        }
    }
    if (!session.signedIn()) {
        printError(u"Not authenticated"_s);
        return 1;
    }
    PlaylistsModel playlists(client);
    kelora::waitFor(playlists.sync());
    QList<ProviderMeta> chosen;
    // Without --provider the whole list is taken. An account with no providers is then no error;
    // only an id that matches nothing is.
    for (const ProviderMeta& p : playlists.playlists())
        if (provider.isEmpty() || p.id == provider)
            chosen.append(p);
    if (!provider.isEmpty() && chosen.isEmpty()) {
        printError(u"No provider with id "_s + provider);
        return 1;
    }
    ProviderDataModel model(client);
    // Connected before fetchAll starts, as steps reported earlier would be lost. The lines go to
    // stderr so that stdout holds nothing but the JSON.
    QObject::connect(&model, &ProviderDataModel::progress,
                     [](const QString& id, const QString& step, int value) {
                         std::fprintf(stderr, "%s %s %d\n", qPrintable(id), qPrintable(step), value);
                     });
    const QList<FetchOutcome> outcomes = kelora::waitFor(model.fetchAll(chosen));
    QJsonArray out;
    bool allOk = true;
    for (const FetchOutcome& o : outcomes) {
        allOk = allOk && o.ok;
        QJsonObject entry{{"id", o.playlistId}, {"name", o.name}, {"ok", o.ok}};
        if (o.ok) {
            entry.insert("changed", o.changed);
            QJsonArray types;
            for (const ContentType type : o.types)
                types.append(toText(type));
            entry.insert("types", types);
        } else {
            entry.insert("error", o.error);
        }
        // Read from the model and not from the outcome, for failed providers too. value() returns
        // an empty entry for an id the model does not hold, which prints as 0.
        const auto live = model.dataByPlaylist().value(o.playlistId);
        entry.insert("liveCategories", live.categories.size());
        entry.insert("liveStreams", live.streams.size());
        entry.insert("programmes", model.epgByPlaylist().value(o.playlistId).size());
        out.append(entry);
    }
    printJson(out);
    // One failed provider is enough for status 1, but the results are printed in full first: with
    // three providers and one failure, the JSON still has three entries.
    return allOk ? 0 : 1;
}

} // namespace kelora::cli
