#include "cli.h"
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
int invokeCommand(const QStringList& args) {
    if (args.isEmpty()) {
        printError(u"usage: kelora-cli invoke <command> '<json object>'"_s);
        return 2;
    }
    QJsonObject object;
    if (args.size() > 1) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(args.at(1).toUtf8(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            printError(u"the arguments must be a JSON object"_s);
            return 2;
        }
        object = doc.object();
    }
    HostBridge bridge;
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
