/*
 * Prints parts of the local catalogue database as JSON. catalogCommand parses the group's
 * arguments, applies --data-dir through the environment and picks a handler from a table by name.
 * Each handler parses its own arguments first, then checks that the database file exists, and only
 * then reads. Providers and counts query the store directly through store::attempt, while page and
 * version wait for the catalogue's asynchronous functions. Errors of these reads end in exit code
 * 1 with their text on stderr.
 */
#include "catalog/provider_data.h"
#include "catalog/record_queries.h"
#include "catalog/schema.h"
#include "catalog/stream_index.h"
#include "cli.h"
#include "command_line.h"
#include "platform/async.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace kelora::cli {

namespace {
namespace store = catalog::store;
namespace db = catalog::db;

// After the arguments are read: inspecting must not leave a new, empty database behind.
std::optional<int> missingDatabase() {
    // An empty result means carry on; a value is the exit code, which the handler returns as it
    // stands.
    if (QFileInfo::exists(store::databasePath()))
        return std::nullopt;
    printError(u"no catalogue database at %1"_s.arg(store::databasePath()));
    return 1;
}

int providers(const QStringList& arguments) {
    CommandLine line(u"catalog providers"_s, u"Prints the cached provider records (never with passwords)."_s);
    if (const auto exit = line.parse(arguments))
        return *exit;
    if (const auto exit = missingDatabase())
        return *exit;
    const auto metas =
        store::attempt(store::databasePath(), [](db::Connection& c) { return store::getAllMetas(c); });
    if (!metas) {
        printError(metas.error());
        return 1;
    }
    QJsonArray out;
    // The loop takes each record by value because the password key is removed from it before it is
    // appended.
    for (QJsonObject meta : metas.value()) {
        meta.remove(QLatin1String("password")); // never stored; stays out of any output all the same
        out.append(meta);
    }
    printJson(out);
    return 0;
}

int counts(const QStringList& arguments) {
    CommandLine line(u"catalog counts"_s, u"Prints the item count, index state and version of every stored "
                                          "provider and content type."_s);
    line.argument(u"provider"_s, u"Only this provider's id."_s, true);
    if (const auto exit = line.parse(arguments))
        return *exit;
    if (const auto exit = missingDatabase())
        return *exit;
    const QStringList args = line.arguments();
    const auto pairs =
        store::attempt(store::databasePath(), [](db::Connection& c) { return store::summarise(c); });
    if (!pairs) {
        printError(pairs.error());
        return 1;
    }
    QJsonArray out;
    for (const store::PairSummary& p : pairs.value()) {
        // The filter works on the finished summary, so an id with nothing stored prints an empty
        // array and still exits with 0.
        if (!args.isEmpty() && p.playlistId != args.first())
            continue;
        // A missing count or version is printed as null, which keeps "not known" apart from a
        // count of 0.
        out.append(QJsonObject{
            {u"playlistId"_s, p.playlistId},
            {u"type"_s, p.type},
            {u"count"_s, p.count ? QJsonValue(*p.count) : QJsonValue()},
            {u"indexed"_s, p.indexed},
            {u"version"_s, p.version ? QJsonValue(*p.version) : QJsonValue()},
        });
    }
    printJson(out);
    return 0;
}

int page(const QStringList& arguments) {
    CommandLine line(u"catalog page"_s, u"Prints one page of a provider's items in title order."_s);
    line.argument(u"provider"_s, u"The provider's id."_s);
    line.argument(u"type"_s, u"live, vod or series."_s);
    line.option({u"offset"_s}, u"Items to skip (default 0)."_s, u"n"_s);
    line.option({u"limit"_s}, u"Items on the page."_s, u"n"_s);
    line.option({u"category"_s}, u"Only the items of this category id (text)."_s, u"id"_s);
    line.option({u"category-json"_s},
                u"Only the items of this category id given as JSON, e.g. 5 for a "
                "numeric id."_s,
                u"value"_s);
    if (const auto exit = line.parse(arguments))
        return *exit;
    if (const auto exit = missingDatabase())
        return *exit;
    const QStringList args = line.arguments();
    const auto offset = line.value(u"offset"_s);
    const auto limit = line.value(u"limit"_s);
    const auto category = line.value(u"category"_s);
    const auto categoryJson = line.value(u"category-json"_s);
    if (category && categoryJson)
        return line.usageError(u"--category and --category-json exclude each other."_s);

    // Options that are not given keep the defaults of PageOptions, offset 0 and limit 100.
    // Negative numbers parse as well and are raised there: offset -5 counts as 0, limit -5 as 1.
    catalog::PageOptions options;
    bool ok = true;
    if (offset)
        options.offset = offset->toLongLong(&ok);
    // The limit is parsed only while ok still holds, because toLongLong() overwrites the flag:
    // with offset "abc" and limit "10" the second call would set it back to true and hide the bad
    // offset.
    if (ok && limit)
        options.limit = limit->toLongLong(&ok);
    if (!ok)
        return line.usageError(u"--offset and --limit take whole numbers."_s);
    if (category) {
        // Stored as text, so --category 5 asks for the string "5", whereas --category-json 5 asks
        // for the number 5. An empty text stands for the whole type.
        options.categoryId = *category;
    } else if (categoryJson) {
        // A JSON document has an array or object at its top, so the value is wrapped in brackets
        // to let a bare 5 parse as [5]. The size check then refuses an empty value ([] has 0
        // items) and a list such as 1,2 (2 items); malformed text gives a document that is no
        // array.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + categoryJson->toUtf8() + "]");
        if (!doc.isArray() || doc.array().size() != 1)
            return line.usageError(u"--category-json takes one JSON value, e.g. 5 or '\"5\"'."_s);
        options.categoryId = doc.array().at(0);
    }
    // A type no catalogue has: nothing is stored under it.
    const auto type = kinds::contentTypeFromText(args.at(1));
    if (!type) {
        // An unknown type is answered like an empty one, with total 0 and exit code 0, and is no
        // usage error.
        printJson(catalog::StreamPage{{}, 0, false}.toJson());
        return 0;
    }
    const Result<catalog::StreamPage> result =
        kelora::waitFor(catalog::getStreamPage(args.at(0), *type, options));
    if (!result) {
        printError(result.error());
        return 1;
    }
    printJson(result.value().toJson());
    return 0;
}

int version(const QStringList& arguments) {
    CommandLine line(u"catalog version"_s, u"Prints the stored catalogue version of a provider's content "
                                           "type, or null."_s);
    line.argument(u"provider"_s, u"The provider's id."_s);
    line.argument(u"type"_s, u"live, vod or series."_s);
    if (const auto exit = line.parse(arguments))
        return *exit;
    if (const auto exit = missingDatabase())
        return *exit;
    const QStringList args = line.arguments();
    const auto type = kinds::contentTypeFromText(args.at(1));
    // An unknown type and a pair without a stored version give the same answer: null, with exit
    // code 0.
    const std::optional<QString> v =
        type ? kelora::waitFor(catalog::getCatalogVersion(args.at(0), *type)) : std::nullopt;
    printJson(v ? QJsonValue(*v) : QJsonValue());
    return 0;
}
} // namespace

// kelora-cli catalog [--data-dir DIR] providers|counts|page|version ...
int catalogCommand(const QStringList& arguments) {
    CommandLine line(u"catalog"_s, u"Inspects the local catalogue cache without changing it."_s);
    line.option({u"data-dir"_s}, u"The data directory to read (default: the user's, or KELORA_DATA_DIR)."_s,
                u"dir"_s);
    // Keep these names in step with the subcommand() calls below: the lookup goes through this
    // table, while the parser and its help know only the registered names.
    const QList<std::pair<QString, int (*)(const QStringList&)>> commands{
        {u"providers"_s, providers}, {u"counts"_s, counts}, {u"page"_s, page}, {u"version"_s, version}};
    line.subcommand(u"providers"_s, u"The cached provider records"_s);
    line.subcommand(u"counts"_s, u"Item counts per provider and content type"_s);
    line.subcommand(u"page"_s, u"One page of items in title order"_s);
    line.subcommand(u"version"_s, u"The stored catalogue version of a content type"_s);
    if (const auto exit = line.parse(arguments))
        return *exit;
    const QStringList args = line.arguments();
    if (args.isEmpty())
        return line.usageError(u"No command given."_s);
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const auto& c) { return c.first == args.first(); });
    // Has to be set before the handler runs, since the handlers ask for store::databasePath(). It
    // replaces a value already in the environment, and a relative directory is resolved against
    // the current one.
    if (const auto dir = line.value(u"data-dir"_s))
        qputenv("KELORA_DATA_DIR", QFileInfo(*dir).absoluteFilePath().toLocal8Bit());
    return command->second(args.mid(1));
}

} // namespace kelora::cli
