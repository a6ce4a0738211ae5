#include "catalog/provider_data.h"
#include "catalog/record_queries.h"
#include "catalog/schema.h"
#include "catalog/stream_index.h"
#include "cli.h"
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

const char* const usageText =
    "usage: kelora-cli catalog [--data-dir DIR] <what>\n"
    "  providers                          provider records (never with passwords)\n"
    "  counts [PROVIDER]                  item counts per provider and type\n"
    "  page PROVIDER TYPE [--offset N] [--limit N] [--category ID | --category-json VALUE]\n"
    "                                     one page in title order (--category-json for a numeric id)\n"
    "  version PROVIDER TYPE              the stored catalogue version of a type";

int usage() {
    printError(QString::fromLatin1(usageText));
    return 2;
}

// Takes "--name value" out of args; nullopt when absent, an empty optional value when it has none.
std::optional<QString> takeOption(QStringList& args, const QString& name, bool* missingValue) {
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= args.size()) {
        *missingValue = true;
        return std::nullopt;
    }
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

int providers() {
    const auto metas =
        store::attempt(store::databasePath(), [](db::Connection& c) { return store::getAllMetas(c); });
    if (!metas) {
        printError(metas.error());
        return 1;
    }
    QJsonArray out;
    for (QJsonObject meta : metas.value()) {
        meta.remove(QLatin1String("password")); // never stored; stays out of any output all the same
        out.append(meta);
    }
    printJson(out);
    return 0;
}

int counts(const QStringList& args) {
    const auto pairs =
        store::attempt(store::databasePath(), [](db::Connection& c) { return store::summarise(c); });
    if (!pairs) {
        printError(pairs.error());
        return 1;
    }
    QJsonArray out;
    for (const store::PairSummary& p : pairs.value()) {
        if (!args.isEmpty() && p.playlistId != args.first())
            continue;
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

int page(QStringList args) {
    bool missingValue = false;
    const auto offset = takeOption(args, u"--offset"_s, &missingValue);
    const auto limit = takeOption(args, u"--limit"_s, &missingValue);
    const auto category = takeOption(args, u"--category"_s, &missingValue);
    const auto categoryJson = takeOption(args, u"--category-json"_s, &missingValue);
    if (missingValue || args.size() != 2 || (category && categoryJson))
        return usage();

    catalog::PageOptions options;
    bool ok = true;
    if (offset)
        options.offset = offset->toLongLong(&ok);
    if (ok && limit)
        options.limit = limit->toLongLong(&ok);
    if (!ok)
        return usage();
    if (category) {
        options.categoryId = *category;
    } else if (categoryJson) {
        const QJsonDocument doc = QJsonDocument::fromJson("[" + categoryJson->toUtf8() + "]");
        if (!doc.isArray() || doc.array().size() != 1) {
            printError(u"--category-json takes one JSON value, e.g. 5 or '\"5\"'"_s);
            return 2;
        }
        options.categoryId = doc.array().at(0);
    }
    // A type no catalogue has: nothing is stored under it.
    const auto type = kinds::contentTypeFromText(args.at(1));
    if (!type) {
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

int version(const QStringList& args) {
    if (args.size() != 2)
        return usage();
    const auto type = kinds::contentTypeFromText(args.at(1));
    const std::optional<QString> v =
        type ? kelora::waitFor(catalog::getCatalogVersion(args.at(0), *type)) : std::nullopt;
    printJson(v ? QJsonValue(*v) : QJsonValue());
    return 0;
}
} // namespace

// kelora-cli catalog [--data-dir DIR] providers|counts|page|version ...
int catalogCommand(const QStringList& arguments) {
    QStringList args = arguments;
    bool missingValue = false;
    if (const auto dir = takeOption(args, u"--data-dir"_s, &missingValue))
        qputenv("KELORA_DATA_DIR", QFileInfo(*dir).absoluteFilePath().toLocal8Bit());
    if (missingValue || args.isEmpty())
        return usage();
    // Inspecting must not leave a new, empty database behind.
    if (!QFileInfo::exists(store::databasePath())) {
        printError(u"no catalogue database at %1"_s.arg(store::databasePath()));
        return 1;
    }
    const QString what = args.takeFirst();
    if (what == QLatin1String("providers") && args.isEmpty())
        return providers();
    if (what == QLatin1String("counts") && args.size() <= 1)
        return counts(args);
    if (what == QLatin1String("page"))
        return page(args);
    if (what == QLatin1String("version"))
        return version(args);
    return usage();
}

} // namespace kelora::cli
