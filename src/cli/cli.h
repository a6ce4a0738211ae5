#pragma once

#include "platform/json_writer.h"

#include <QJsonValue>
#include <QStringList>

namespace kelora {
class Settings;
}

namespace kelora::cli {

// Each subcommand gets the arguments after its name and returns the process exit code.
// Results go to stdout as JSON; errors go to stderr as their text alone.
int invokeCommand(const QStringList& args);
int downloadCommand(const QStringList& args);
int catalogCommand(const QStringList& args);
int accountCommand(const QStringList& args, Settings& settings);
int syncCommand(const QStringList& args, Settings& settings);
int m3uCommand(const QStringList& args);
int xmltvCommand(const QStringList& args);
int xtreamInfoCommand(const QStringList& args);
int xtreamCatalogCommand(const QStringList& args);
int playCommand(const QStringList& args);

// Records of `orders` keep their key order; other objects have sorted keys.
void printJson(const QJsonValue& value, const json::KeyOrders& orders = {});
void printError(const QString& text);

} // namespace kelora::cli
