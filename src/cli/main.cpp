#include "cli.h"
#include "host/http_client.h"
#include "platform/app_options.h"
#include "platform/app_paths.h"
#include "platform/settings.h"
#include "platform/version.h"
#include "provider/transport.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

using namespace kelora;

namespace {
using Subcommands = std::map<QString, std::function<int(const QStringList&)>>;

// `settings` are made once a subcommand runs (not for --help).
Subcommands subcommands(std::optional<Settings>& settings) {
    const auto withSettings = [&settings](int (*command)(const QStringList&, Settings&)) {
        return [&settings, command](const QStringList& args) { return command(args, *settings); };
    };
    return {
        {"invoke", cli::invokeCommand},
        {"download", cli::downloadCommand},
        {"catalog", cli::catalogCommand},
        {"account", withSettings(cli::accountCommand)},
        {"sync", withSettings(cli::syncCommand)},
        {"m3u", cli::m3uCommand},
        {"xmltv", cli::xmltvCommand},
        {"xtream-info", cli::xtreamInfoCommand},
        {"xtream-catalog", cli::xtreamCatalogCommand},
        {"play", cli::playCommand},
    };
}

void usage(const Subcommands& table) {
    std::fprintf(stderr, "usage: kelora-cli [--account-server URL] <subcommand> [args...]\nsubcommands:");
    for (const auto& [name, fn] : table)
        std::fprintf(stderr, " %s", qPrintable(name));
    std::fprintf(stderr, "\n");
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(app::productName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(app::version));
    (void)HttpClient::init(); // a failure shows on the first request

    QStringList args = QCoreApplication::arguments().mid(1);
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--account-server"))) {
        const QString first = args.takeFirst();
        if (first.contains(QLatin1Char('=')))
            AppOptions::setAccountServer(first.section(QLatin1Char('='), 1));
        else if (!args.isEmpty())
            AppOptions::setAccountServer(args.takeFirst());
    }
    if (args.value(0) == "--version") {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    std::optional<Settings> settings;
    const Subcommands table = subcommands(settings);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        usage(table);
        return args.isEmpty() ? 2 : 0;
    }
    const auto it = table.find(args.first());
    if (it == table.end()) {
        usage(table);
        return 2;
    }
    settings.emplace(AppPaths::dataDir());
    setProxySettings(&*settings);
    return it->second(args.mid(1));
}
