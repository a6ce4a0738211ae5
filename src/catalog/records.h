#pragma once

#include "platform/text_limits.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QString>
#include <string_view>
#include <vector>

// The shared catalogue records and the rules that turn a provider's raw items into them.
//
// Records are JSON objects: every field is copied from the provider's raw item with its JSON type
// intact (a `category_id` of 5 and one of "5" are different ids everywhere), and a field the raw
// item lacks stays absent. Lists of records are QJsonArrays of such objects.
namespace kelora::catalog {

// Names of items and categories and the longer texts of series are cut as they are read.
using kelora::cutText;
using kelora::maxDescriptionLength;
using kelora::maxNameLength;
// The longest text kept of a field (0 = not cut).
qsizetype maxTextLength(std::string_view field);

// Category: `category_id`, `category_name`, `parent_id`.
QJsonObject toCategory(const QJsonObject& raw);

// Live channel: `stream_id`, `name`, `category_id`, `stream_type`, `stream_icon`, `epg_channel_id`,
// `added`, `is_adult`, `tv_archive`, `tv_archive_duration`, `url`.
QJsonObject toLiveStream(const QJsonObject& raw);

// Movie: `stream_id`, `name`, `category_id`, `stream_type`, `stream_icon`, `added`, `is_adult`,
// `container_extension`, and `rating` as text ("" when missing or null).
QJsonObject toVodStream(const QJsonObject& raw);

// Series: `series_id`, `name`, `category_id`, `added`, `cover`, `plot`, `cast`, `director`, `genre`,
// `releaseDate`, `backdrop_path`, `episode_run_time`, and `is_adult` and `rating` as text.
QJsonObject toSeries(const QJsonObject& raw);

// The text form of a JSON value as the catalogue shows it in keys and fingerprints: strings as they
// are, numbers without a trailing ".0", booleans as "true"/"false", null and missing as "".
QString textOf(const QJsonValue& value);

// The record's identity within its provider and type: the text of the first of `stream_id`,
// `series_id`, `url`, `name` that is present and not null (0 counts as present); "" when none is.
QString itemKey(const QJsonObject& stream);

// A live channel's key, by which favourites, the channel history and the preview know it:
// itemKey(), else (a record with none of those fields) its place in the provider's list. A place
// changes when the panel reorders its list, so it is the last resort, never the first.
QString channelKey(const QJsonObject& stream, qsizetype position);

// The title the index sorts by: `name` trimmed and lower-cased by the user's locale ("" without one).
QString titleSort(const QJsonObject& stream);
// The same with the locale given, for long runs of records.
QString titleSort(const QJsonObject& stream, const QLocale& locale);

// Change fingerprint of one type's raw catalogue (categories and items as the provider sent them):
// 64 lower-case hexadecimal digits of SHA-256. It ignores the order the provider sent things in and
// every field except the ids, names and item categories.
QString catalogVersion(const QJsonArray& rawCategories, const QJsonArray& rawItems);

// The same version from items already reduced to what it looks at: per item, in provider order, its
// sort value (the numeric id, 0 when it has none) and its fingerprint text "id:name:category" as
// WTF-8 (see jsontext::appendWtf8) at [offset, offset + size) of `texts`. Sorts `items`.
struct ItemFingerprint {
    double order;
    quint32 offset;
    quint32 size;
};
QString catalogVersion(const QJsonArray& rawCategories, std::vector<ItemFingerprint>& items,
                       std::string_view texts);

} // namespace kelora::catalog
