// Panel replies: the list reader, the record mappings and the catalogue version. A mapping copies
// its fields with their JSON types and nothing else; the version ignores the order of distinct
// items and every field but ids, names and categories.
#include "catalog/mapped_section.h"
#include "catalog/records.h"
#include "catalog/reply_reader.h"
#include "fuzz_check.h"
#include "provider/stream_urls.h"
#include "provider/xtream_client.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <initializer_list>
#include <set>

using namespace kelora;
using namespace kelora::catalog;

namespace {

void checkCopied(const QJsonObject& raw, const QJsonObject& record, std::initializer_list<const char*> copied,
                 std::initializer_list<const char*> asText = {}) {
    QSet<QString> known;
    for (const char* name : copied) {
        known.insert(QLatin1String(name));
        const QString key = QLatin1String(name);
        FUZZ_CHECK(record.contains(key) == raw.contains(key));
        if (raw.contains(key))
            FUZZ_CHECK(record.value(key) == raw.value(key));
    }
    for (const char* name : asText) {
        known.insert(QLatin1String(name));
        const QJsonValue v = record.value(QLatin1String(name));
        FUZZ_CHECK(v.isString());
        FUZZ_CHECK(v.toString() == textOf(raw.value(QLatin1String(name))));
    }
    for (auto it = record.begin(); it != record.end(); ++it)
        FUZZ_CHECK(known.contains(it.key()));
}

void checkRecords(const QJsonObject& o) {
    checkCopied(o, toCategory(o), {"category_id", "category_name", "parent_id"});
    const QJsonObject live = toLiveStream(o);
    checkCopied(o, live,
                {"stream_id", "name", "category_id", "stream_type", "stream_icon", "epg_channel_id", "added",
                 "is_adult", "tv_archive", "tv_archive_duration", "url"});
    checkCopied(o, toVodStream(o),
                {"stream_id", "name", "category_id", "stream_type", "stream_icon", "added", "is_adult",
                 "container_extension"},
                {"rating"});
    checkCopied(o, toSeries(o),
                {"series_id", "name", "category_id", "added", "cover", "plot", "cast", "director", "genre",
                 "releaseDate", "backdrop_path", "episode_run_time"},
                {"is_adult", "rating"});

    // A live record keeps the key of its raw item unless only a series id named it.
    const QJsonValue streamId = o.value(QLatin1String("stream_id"));
    const QJsonValue seriesId = o.value(QLatin1String("series_id"));
    const bool byStreamId = !streamId.isUndefined() && !streamId.isNull();
    if (byStreamId || seriesId.isUndefined() || seriesId.isNull())
        FUZZ_CHECK(itemKey(live) == itemKey(o));

    // Numbers print in a form that reads back as the same number.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it->isDouble())
            continue;
        bool ok = false;
        const double back = textOf(*it).toDouble(&ok);
        FUZZ_CHECK(ok && back == it->toDouble());
    }
    (void)titleSort(o);

    // The movie a screen plays: its id as the panel's URLs spell it.
    const MovieRef movie = MovieRef::fromJson(o);
    if (streamId.isDouble() && streamId.toDouble() == std::floor(streamId.toDouble()) &&
        std::fabs(streamId.toDouble()) < 9e15)
        FUZZ_CHECK(movie.movieId == textOf(streamId));
}

bool isHexDigest(const QString& v) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(v).hasMatch();
}

// Distinct category id texts and distinct numeric item ids: the only case where no order of the
// provider's can show through the sort.
bool orderFree(const QJsonArray& categories, const QJsonArray& items) {
    QSet<QString> ids;
    for (const QJsonValue& c : categories) {
        const QString id = textOf(c.toObject().value(QLatin1String("category_id")));
        if (ids.contains(id))
            return false;
        ids.insert(id);
    }
    std::set<double> numbers;
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        QJsonValue id = o.value(QLatin1String("stream_id"));
        if (id.isUndefined() || id.isNull())
            id = o.value(QLatin1String("series_id"));
        if (!id.isDouble() || !numbers.insert(id.toDouble()).second)
            return false;
    }
    return true;
}

QJsonArray reversed(const QJsonArray& a) {
    QJsonArray out;
    for (qsizetype i = a.size() - 1; i >= 0; --i)
        out.append(a.at(i));
    return out;
}

QJsonArray rotated(const QJsonArray& a) {
    QJsonArray out;
    for (qsizetype i = 1; i <= a.size(); ++i)
        out.append(a.at(i % a.size()));
    return out;
}

// The same list with fields the version must not see changed on every object.
QJsonArray withOtherFields(const QJsonArray& a) {
    QJsonArray out;
    for (const QJsonValue& v : a) {
        if (!v.isObject()) {
            out.append(v);
            continue;
        }
        QJsonObject o = v.toObject();
        o.insert(QLatin1String("stream_icon"), QStringLiteral("http://logos.example.test/new.png"));
        o.insert(QLatin1String("rating"), 9.5);
        o.insert(QLatin1String("parent_id"), 7);
        out.append(o);
    }
    return out;
}

} // namespace

// The loader reads item lists in one pass over the reply's bytes; what it makes of them must be
// what the mapping of the parsed reply makes, and a reply that is no list must say so.
void checkFastReader(const QByteArray& body, const std::optional<QJsonArray>& list, size_t size) {
    static const ContentType types[] = {ContentType::Live, ContentType::Vod, ContentType::Series};
    const ContentType type = types[size % 3];
    const QJsonArray categories{QJsonObject{{"category_id", "1"}, {"category_name", "News"}}};
    const MappedSection fast = readCatalogReply(type, categories, body);
    FUZZ_CHECK(fast.readable == list.has_value());
    if (!list)
        return;
    const MappedSection slow = mapSection(type, categories, *list);
    FUZZ_CHECK(fast.version == slow.version);
    FUZZ_CHECK(fast.size() == slow.size());
    FUZZ_CHECK(fast.records() == slow.records());
    for (qsizetype i = 0; i < fast.size(); ++i) {
        FUZZ_CHECK(fast.key(i) == slow.key(i));
        FUZZ_CHECK(fast.title(i) == slow.title(i));
        FUZZ_CHECK(fast.category(i) == slow.category(i));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonArray> list = xtreamArrayReply(body);
    checkFastReader(body, list, size);
    if (!list) {
        // A login reply, or anything else a panel may send instead of a list.
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        const XtreamAccountInfo info = accountSummaryOf(object);
        (void)info.toJson();
        return 0;
    }
    FUZZ_CHECK(QJsonDocument::fromJson(body).isArray());

    // Even places hold categories, odd places items: both kinds of list in one input.
    QJsonArray categories, items;
    for (qsizetype i = 0; i < list->size(); ++i) {
        (i % 2 ? items : categories).append(list->at(i));
        if (list->at(i).isObject())
            checkRecords(list->at(i).toObject());
    }

    const QString version = catalogVersion(categories, items);
    FUZZ_CHECK(isHexDigest(version));
    FUZZ_CHECK(catalogVersion(withOtherFields(categories), withOtherFields(items)) == version);
    if (orderFree(categories, items)) {
        FUZZ_CHECK(catalogVersion(reversed(categories), reversed(items)) == version);
        FUZZ_CHECK(catalogVersion(rotated(categories), rotated(items)) == version);
    }
    return 0;
}
