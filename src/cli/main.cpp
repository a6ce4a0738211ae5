#include "cli.h"
#include "host/http_client.h"
#include "platform/app_options.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <map>

using namespace kelora;

namespace {
const std::map<QString, std::function<int(const QStringList&)>>& subcommands() {
    static const std::map<QString, std::function<int(const QStringList&)>> table = {
        {"invoke", cli::invokeCommand},
        {"download", cli::downloadCommand},
        {"catalog", cli::catalogCommand},
        {"account", cli::accountCommand},
        {"sync", cli::syncCommand},
        {"m3u", cli::m3uCommand},
        {"xmltv", cli::xmltvCommand},
        {"xtream-info", cli::xtreamInfoCommand},
        {"xtream-catalog", cli::xtreamCatalogCommand},
    };
    return table;
}

void usage() {
    std::fprintf(stderr, "usage: kelora-cli [--account-server URL] <subcommand> [args...]\nsubcommands:");
    for (const auto& [name, fn] : subcommands())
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
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        usage();
        return args.isEmpty() ? 2 : 0;
    }
    const auto it = subcommands().find(args.first());
    if (it == subcommands().end()) {
        usage();
        return 2;
    }
    return it->second(args.mid(1));
}
