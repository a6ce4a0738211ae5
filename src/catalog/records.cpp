/*
 * Cuts raw provider items down to the records the cache keeps, and derives the item keys, sort
 * titles and catalogue version from them. The record builders share copyFields, while textOf is
 * the common conversion to text behind keys, titles and fingerprints, so a change to it affects
 * all of these. catalogVersion exists for parsed items and for fingerprints gathered beforehand;
 * the two agree only while item texts, order and the hashed JSON are built alike, so they have to
 * be changed together.
 */
#include "records.h"

#include "json_text.h"
#include "platform/provider_text.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora::catalog {

namespace {

// Copies values with their JSON type, so a numeric id stays a number. A missing field stays
// missing and a null is copied as null; only strings with a limit are ever cut.
void copyFields(QJsonObject& out, const QJsonObject& raw, std::initializer_list<QLatin1StringView> names) {
    for (const QLatin1StringView name : names) {
        const auto it = raw.constFind(name);
        if (it == raw.constEnd())
            continue;
        const qsizetype max = maxTextLength(std::string_view(name.data(), size_t(name.size())));
        if (max > 0 && it->isString() && it->toString().size() > max)
            out.insert(name, cutText(it->toString(), max));
        else
            out.insert(name, it.value());
    }
}

// Sort value of an item in the fingerprint: its id as a number; anything that is not a number sorts
// like a missing id (0), so the order stays a strict weak ordering for any input.
double numericId(const QJsonObject& item) {
    // The series id is used only when the stream id is missing or null. A stream id that is
    // present but not numeric, such as "abc", sorts as 0 without trying the series id.
    QJsonValue id = item.value(QLatin1String("stream_id"));
    if (id.isUndefined() || id.isNull())
        id = item.value(QLatin1String("series_id"));
    double d = 0;
    if (id.isDouble()) {
        d = id.toDouble();
    } else if (id.isString()) {
        bool ok = false;
        d = id.toString().trimmed().toDouble(&ok);
        if (!ok)
            d = 0;
    }
    return std::isfinite(d) ? d : 0;
}

} // namespace

// Null and undefined give an empty text. Array elements are converted recursively and joined by
// commas, as JavaScript does: ["a", null, ["b", "c"]] becomes "a,,b,c".
QString textOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& v : value.toArray())
            parts.append(textOf(v));
        return parts.join(QLatin1Char(','));
    }
    case QJsonValue::Object:
        return u"[object Object]"_s;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// A result of 0 means no limit, which copyFields tests for. The limit depends on the key alone, so
// a "name" is cut alike in live, film and series records.
qsizetype maxTextLength(std::string_view field) {
    if (field == "name" || field == "category_name")
        return maxNameLength;
    if (field == "plot" || field == "cast" || field == "director" || field == "genre")
        return maxDescriptionLength;
    return 0;
}

QJsonObject toCategory(const QJsonObject& raw) {
    QJsonObject out;
    copyFields(out, raw,
               {QLatin1StringView("category_id"), QLatin1StringView("category_name"),
                QLatin1StringView("parent_id")});
    return out;
}

QJsonObject toLiveStream(const QJsonObject& raw) {
    QJsonObject out;
    copyFields(
        out, raw,
        {QLatin1StringView("stream_id"), QLatin1StringView("name"), QLatin1StringView("category_id"),
         QLatin1StringView("stream_type"), QLatin1StringView("stream_icon"),
         QLatin1StringView("epg_channel_id"), QLatin1StringView("added"), QLatin1StringView("is_adult"),
         QLatin1StringView("tv_archive"), QLatin1StringView("tv_archive_duration"), QLatin1StringView("url"),
         QLatin1StringView("tvg_shift"), QLatin1StringView("catchup"), QLatin1StringView("catchup_source")});
    return out;
}

QJsonObject toVodStream(const QJsonObject& raw) {
    QJsonObject out;
    copyFields(out, raw,
               {QLatin1StringView("stream_id"), QLatin1StringView("name"), QLatin1StringView("category_id"),
                QLatin1StringView("stream_type"), QLatin1StringView("stream_icon"),
                QLatin1StringView("added"), QLatin1StringView("is_adult"),
                QLatin1StringView("container_extension")});
    // Written even when the provider sends no rating, then as "", and as text even when it arrives
    // as a number. Readers can count on a string here, unlike with the copied fields.
    out.insert(QLatin1String("rating"), textOf(raw.value(QLatin1String("rating"))));
    return out;
}

QJsonObject toSeries(const QJsonObject& raw) {
    QJsonObject out;
    copyFields(out, raw,
               {QLatin1StringView("series_id"), QLatin1StringView("name"), QLatin1StringView("category_id"),
                QLatin1StringView("added"), QLatin1StringView("cover"), QLatin1StringView("plot"),
                QLatin1StringView("cast"), QLatin1StringView("director"), QLatin1StringView("genre"),
                QLatin1StringView("releaseDate"), QLatin1StringView("backdrop_path"),
                QLatin1StringView("episode_run_time")});
    // Series carry this flag as text, "" when missing, whereas live and vod records copy it with
    // whatever type the provider used.
    out.insert(QLatin1String("is_adult"), textOf(raw.value(QLatin1String("is_adult"))));
    out.insert(QLatin1String("rating"), textOf(raw.value(QLatin1String("rating"))));
    return out;
}

// The first field that is neither missing nor null decides. An empty string counts as present, so
// a stream_id of "" gives an empty key without looking at the url or name.
QString itemKey(const QJsonObject& stream) {
    for (const char* field : {"stream_id", "series_id", "url", "name"}) {
        const QJsonValue v = stream.value(QLatin1String(field));
        if (!v.isUndefined() && !v.isNull())
            return textOf(v);
    }
    return {};
}

// The position stands in for an empty key, so such a key is meaningful only for the list order it
// was taken from.
QString channelKey(const QJsonObject& stream, qsizetype position) {
    const QString key = itemKey(stream);
    return key.isEmpty() ? QString::number(position) : key;
}

QString titleSort(const QJsonObject& stream) {
    return titleSort(stream, QLocale());
}

// Takes the locale so that a caller working through many items can construct it once. Lower-casing
// depends on it: a Turkish locale turns "I" into a dotless "ı", so titles made under different
// locales may not compare equal.
QString titleSort(const QJsonObject& stream, const QLocale& locale) {
    return locale.toLower(textOf(stream.value(QLatin1String("name"))).trimmed());
}

namespace {

// "id:name|id:name..." of the categories sorted by the text of their ids.
QString categoryFingerprint(const QJsonArray& rawCategories) {
    struct Category {
        QString id;
        QString name;
    };
    std::vector<Category> categories;
    categories.reserve(size_t(rawCategories.size()));
    for (const QJsonValue& v : rawCategories) {
        const QJsonObject c = v.toObject();
        categories.push_back(
            {textOf(c.value(QLatin1String("category_id"))), textOf(c.value(QLatin1String("category_name")))});
    }
    QCollator collator;
    // Ids the collator finds equal are ordered by code units, so the input order never shows through.
    std::stable_sort(categories.begin(), categories.end(), [&](const Category& a, const Category& b) {
        const int c = collator.compare(a.id, b.id);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    QStringList catParts;
    catParts.reserve(qsizetype(categories.size()));
    for (const Category& c : categories)
        catParts.append(c.id + QLatin1Char(':') + c.name);
    return catParts.join(QLatin1Char('|'));
}

// The result is the SHA-256 hash as 64 lower-case hex digits.
QString versionDigest(const std::string& json) {
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(json.data(), qsizetype(json.size())),
                                                       QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

} // namespace

QString catalogVersion(const QJsonArray& rawCategories, const QJsonArray& rawItems) {
    struct Item {
        double order;
        QJsonObject raw;
    };
    std::vector<Item> items;
    items.reserve(size_t(rawItems.size()));
    for (const QJsonValue& v : rawItems) {
        QJsonObject o = v.toObject();
        // Braced initialisers are evaluated left to right, so numericId reads the object before it
        // is moved from.
        items.push_back({numericId(o), std::move(o)});
    }
    // Items with different numeric ids may arrive in any order without changing the version. Those
    // that share a number, including all that sort as 0, keep provider order, so swapping two of
    // them can change it.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.order < b.order; });

    QStringList streamParts;
    streamParts.reserve(qsizetype(items.size()));
    for (const Item& item : items) {
        QJsonValue id = item.raw.value(QLatin1String("stream_id"));
        if (id.isUndefined() || id.isNull())
            id = item.raw.value(QLatin1String("series_id"));
        // An item contributes a text like "42:News:7". Changes to other fields, such as an icon or
        // url, leave the version as it was.
        streamParts.append(textOf(id) + QLatin1Char(':') + textOf(item.raw.value(QLatin1String("name"))) +
                           QLatin1Char(':') + textOf(item.raw.value(QLatin1String("category_id"))));
    }

    // The JSON is assembled by hand so that key order and spacing stay fixed. Any change to this
    // text gives every catalogue a new version, even when its content is the same.
    std::string json = "{\"cat_count\":" + std::to_string(rawCategories.size());
    json += ",\"stream_count\":" + std::to_string(items.size());
    json += ",\"cat_fingerprint\":";
    jsontext::appendString(json, categoryFingerprint(rawCategories));
    json += ",\"stream_fingerprint\":";
    jsontext::appendString(json, streamParts.join(QLatin1Char('|')));
    json += '}';
    return versionDigest(json);
}

// Sorts the caller's vector in place. Each fingerprint is a slice of `texts`, so its offset and
// size must lie within that buffer, and the buffer must not change after the offsets were taken.
QString catalogVersion(const QJsonArray& rawCategories, std::vector<ItemFingerprint>& items,
                       std::string_view texts) {
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemFingerprint& a, const ItemFingerprint& b) { return a.order < b.order; });
    std::string joined;
    joined.reserve(texts.size() + items.size());
    for (const ItemFingerprint& item : items) {
        // Comparing addresses detects the first item, so separators stand only between items, as
        // with the join in the other overload.
        if (&item != items.data())
            joined.push_back('|');
        joined.append(texts.substr(item.offset, item.size));
    }
    std::string json = "{\"cat_count\":" + std::to_string(rawCategories.size());
    json += ",\"stream_count\":" + std::to_string(items.size());
    json += ",\"cat_fingerprint\":";
    jsontext::appendString(json, categoryFingerprint(rawCategories));
    json += ",\"stream_fingerprint\":";
    // The joined text is already UTF-8 and needs no detour through QString. It has to be escaped
    // exactly as appendString does it, or the two overloads would give different digests.
    jsontext::appendUtf8String(json, joined);
    json += '}';
    return versionDigest(json);
}

} // namespace kelora::catalog
