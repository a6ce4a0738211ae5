/*
 * Runs one host command from the terminal. The command's name and its optional JSON object go to a
 * HostBridge, and the result is printed to stdout, or the error to stderr with exit code 1.
 */
#include "cli.h"
#include "command_line.h"
#include "downloads/download_manager.h"
#include "downloads/download_probe.h"
#include "host/host_bridge.h"
#include "platform/async.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace kelora::cli {

// kelora-cli invoke <command> ['<json object>']
int invokeCommand(const QStringList& arguments) {
    CommandLine line(u"invoke"_s, u"Runs one host command and prints its JSON result."_s);
    line.argument(u"command"_s, u"The host command, e.g. fetch_url."_s);
    line.argument(u"json-object"_s, u"Its arguments as one JSON object (default {})."_s, true);
    line.note(u"Example: kelora-cli invoke fetch_url '{\"url\":\"https://example.com/list.m3u\"}'"_s);
    if (const auto exit = line.parse(arguments))
        return *exit;
    const QStringList args = line.arguments();
    QJsonObject object;
    if (args.size() > 1) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(args.at(1).toUtf8(), &err);
        // An array such as [1] parses without error, so the document must also be an object to be
        // accepted.
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            return line.usageError(u"The arguments must be a JSON object."_s);
        object = doc.object();
    }
    HostBridge bridge;
    // Must come before invoke(), or the bridge would not have the download commands registered
    // here.
    DownloadManager::registerCommands(bridge);
    const CommandResult result = kelora::waitFor(bridge.invoke(args.at(0), object));
    if (!result) {
        printError(result.error());
        return 1;
    }
    printJson(result.value(), {DownloadProbeResult::keyOrder, DownloadCatalogEntry::keyOrder});
    return 0;
}

} // namespace kelora::cli
