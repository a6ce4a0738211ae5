/*
 * Sets up the process, reads the options that stand before the command's name and hands the
 * remaining words to the matching subcommand, whose return value becomes the exit status. One
 * table feeds both the parser and the dispatch loop, so a name the parser accepts is a name the
 * loop finds. The account server and the one-run sign-in are stored before the subcommand starts,
 * because they reach it through shared state and not as arguments.
 */
#include "cli.h"
#include "command_line.h"
#include "host/http_client.h"
#include "one_run_sign_in.h"
#include "platform/app_options.h"
#include "platform/app_paths.h"
#include "platform/process_memory.h"
#include "platform/settings.h"
#include "platform/version.h"
#include "provider/transport.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

using namespace kelora;
using namespace Qt::StringLiterals;

namespace {
struct Subcommand {
    QString name;
    QString summary;
    int (*run)(const QStringList&, Settings&);
};

// Adapts a command that needs no settings to the signature in Subcommand. The command is a
// template argument, so each use is a plain function of its own and fits the function pointer
// without a capture.
template <int (*command)(const QStringList&)> int withoutSettings(const QStringList& args, Settings&) {
    return command(args);
}

const QList<Subcommand>& subcommands() {
    // Built on the first call and then reused. The order of the rows is the order in which the
    // help lists the commands.
    static const QList<Subcommand> table{
        {u"account"_s, u"Sign in or out, show the user, its devices and providers, add a provider"_s,
         cli::accountCommand},
        {u"sync"_s, u"Refresh the account's providers into the local cache"_s, cli::syncCommand},
        {u"catalog"_s, u"Inspect the local catalogue cache"_s, withoutSettings<cli::catalogCommand>},
        {u"m3u"_s, u"Count or list the channels of an M3U playlist (URL or file)"_s,
         withoutSettings<cli::m3uCommand>},
        {u"xmltv"_s, u"Print the programmes of an XMLTV guide (URL or file)"_s,
         withoutSettings<cli::xmltvCommand>},
        {u"xtream-info"_s, u"Check an Xtream Codes login and print the account summary"_s,
         withoutSettings<cli::xtreamInfoCommand>},
        {u"xtream-catalog"_s, u"Fetch an Xtream Codes catalogue and print its counts"_s,
         withoutSettings<cli::xtreamCatalogCommand>},
        {u"play"_s, u"Play a stream without output and print the player's events"_s,
         withoutSettings<cli::playCommand>},
        {u"download"_s, u"Download a file with a progress bar; the same id resumes it"_s,
         withoutSettings<cli::downloadCommand>},
        {u"invoke"_s, u"Run one host command with a JSON object of arguments"_s,
         withoutSettings<cli::invokeCommand>},
    };
    return table;
}
} // namespace

int main(int argc, char* argv[]) {
    kelora::configureProcessMemory();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(app::productName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(app::version));
    (void)HttpClient::init(); // a failure shows on the first request

    cli::CommandLine line(QString(), u"The services of Kelora IPTV Player in a terminal: results as JSON on "
                                     "stdout, errors as their text alone on stderr."_s);
    line.option({u"account-server"_s},
                u"Base URL of the account server (else KELORA_ACCOUNT_SERVER, else the setting or the "
                "built-in default)."_s,
                u"url"_s);
    line.option({u"sign-in"_s},
                u"Sign in to this account for this run only, with the password from the first line of "
                "standard input; the session is not kept, so no credential store is needed."_s,
                u"e-mail"_s);
    line.option({u"v"_s, u"version"_s}, u"Print the version and exit."_s);
    for (const Subcommand& s : subcommands())
        line.subcommand(s.name, s.summary);
    // mid(1) drops the program's path, because parse() puts a name of its own in front.
    if (const auto exit = line.parse(QCoreApplication::arguments().mid(1)))
        return *exit;
    // Tested before the check for a missing command, so "--version" works alone; parse() lets a
    // line without a command through for this reason.
    if (line.isSet(u"version"_s)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    // Holds the command's name and then its words untouched: "--account-server URL m3u list
    // --entries" leaves "m3u", "list" and "--entries".
    const QStringList args = line.arguments();
    if (args.isEmpty())
        return line.usageError(u"No command given."_s);
    if (const auto server = line.value(u"account-server"_s))
        AppOptions::setAccountServer(*server);
    // Standard input is read only when --sign-in is given and the line has parsed, so a help
    // request or a usage error does not sit waiting for a password.
    if (const auto email = line.value(u"sign-in"_s))
        cli::setOneRunSignIn({*email, cli::readStdinLine()});

    // Lives until main returns, so the pointer handed to setProxySettings and the reference given
    // to the subcommand stay valid for the whole run.
    Settings settings(AppPaths::dataDir());
    setProxySettings(&settings);
    for (const Subcommand& s : subcommands())
        if (s.name == args.first())
            return s.run(args.mid(1), settings);
    return 2; // unreachable: the parser knows every name
}
