/*
 * Turns a provider's item list into catalogue rows in one walk over the reply's bytes with
 * simdjson's on-demand parser. readCatalogReply tries FastReader first; an error code anywhere in
 * the list ends that attempt, drops the rows made so far and hands the same bytes to QJsonDocument
 * and mapSection. In the fast path readItem notes where each kept value of one item lies in shared
 * buffers, and emitRow must write the row from them before the next readItem clears them.
 * Fingerprint texts pile up across items instead, because the catalogue version is computed from
 * all of them at the end, so one reader serves one reply.
 */
#include "reply_reader.h"

#include "json_text.h"
#include "platform/json_scan.h"
#include "platform/json_walk.h"
#include "records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <simdjson.h>

namespace kelora::catalog {

namespace {

namespace sj = simdjson::ondemand;
using json::declined; // the reply then goes to Qt's parser
using simdjson::error_code;
using simdjson::SUCCESS;

// The members the mapping or the keys look at. The first ones are also read as text.
enum Field : int {
    // The values start at 0 and index fieldNames, the arrays of Layout and the reader's slots
    // alike. Only the fields from here to IsAdult are ever marked in Layout::text.
    StreamId,
    SeriesId,
    Url,
    Name,
    CategoryId,
    Rating,
    IsAdult,
    StreamType,
    StreamIcon,
    EpgChannelId,
    Added,
    TvArchive,
    TvArchiveDuration,
    ContainerExtension,
    Cover,
    Plot,
    Cast,
    Director,
    Genre,
    ReleaseDate,
    BackdropPath,
    EpisodeRunTime,
    FieldCount
};

// The order must match Field entry by entry, since a field's number is its index here. The array's
// type fixes the size but does not catch a swapped pair, which would file values under the wrong
// member.
constexpr std::array<std::string_view, FieldCount> fieldNames = {"stream_id",
                                                                 "series_id",
                                                                 "url",
                                                                 "name",
                                                                 "category_id",
                                                                 "rating",
                                                                 "is_adult",
                                                                 "stream_type",
                                                                 "stream_icon",
                                                                 "epg_channel_id",
                                                                 "added",
                                                                 "tv_archive",
                                                                 "tv_archive_duration",
                                                                 "container_extension",
                                                                 "cover",
                                                                 "plot",
                                                                 "cast",
                                                                 "director",
                                                                 "genre",
                                                                 "releaseDate",
                                                                 "backdrop_path",
                                                                 "episode_run_time"};

// Finds a member's field number by length first, so that few names are compared: a four-letter key
// is checked against "name", "plot" and "cast" only. The match is exact, case included; -1 means
// that the item's member is not kept.
int fieldOf(std::string_view key) {
    // Built once, on the first call, and only read after that. The longest name has 19 characters,
    // so 32 lengths leave room; a longer field name would need a larger table.
    static const auto byLength = [] {
        std::array<std::vector<int>, 32> table;
        for (int f = 0; f < FieldCount; ++f)
            table[fieldNames[size_t(f)].size()].push_back(f);
        return table;
    }();
    // The provider chooses the key, so its length is checked before it is used as an index.
    if (key.size() >= byLength.size())
        return -1;
    for (const int f : byLength[key.size()])
        if (fieldNames[size_t(f)] == key)
            return f;
    return -1;
}

// What one content type keeps of an item, in the order the record's members are written (a JSON
// object's members come out sorted by name).
struct Layout {
    // Holds the copied and the asText fields together; a field belongs to one of the two, so no
    // member is written twice.
    std::vector<int> members;
    std::array<bool, FieldCount> copied{}; // copied unchanged
    std::array<bool, FieldCount> asText{}; // written as their text ("" when missing)
    // Wider than asText: it also covers the fields that keys and fingerprints are built from, even
    // where the record leaves the field out.
    std::array<bool, FieldCount> text{};   // read as text too
};

// Lists what each type keeps and derives the lookup arrays from it. A field added to a type goes
// into `copied` or `asText` here, and the rest of the reader follows.
Layout layoutOf(ContentType type) {
    Layout l;
    std::vector<int> copied;
    std::vector<int> asText;
    switch (type) {
    case ContentType::Live:
        copied = {StreamId, Name,    CategoryId, StreamType,        StreamIcon, EpgChannelId,
                  Added,    IsAdult, TvArchive,  TvArchiveDuration, Url};
        break;
    case ContentType::Vod:
        copied = {StreamId, Name, CategoryId, StreamType, StreamIcon, Added, IsAdult, ContainerExtension};
        asText = {Rating};
        break;
    case ContentType::Series:
        copied = {SeriesId, Name,     CategoryId, Added,       Cover,        Plot,
                  Cast,     Director, Genre,      ReleaseDate, BackdropPath, EpisodeRunTime};
        asText = {IsAdult, Rating};
        break;
    }
    for (const int f : copied)
        l.copied[size_t(f)] = true;
    for (const int f : asText)
        l.asText[size_t(f)] = true;
    l.members = copied;
    l.members.insert(l.members.end(), asText.begin(), asText.end());
    // emitRow writes members in this order without sorting again. It compares the names, not the
    // field numbers: "cast" comes before "category_id" although CategoryId is the smaller number.
    std::sort(l.members.begin(), l.members.end(),
              [](int a, int b) { return fieldNames[size_t(a)] < fieldNames[size_t(b)]; });
    // The fingerprint looks at both ids whatever the type, so they are read as text even when not
    // copied. A movie that has only a `series_id` is fingerprinted by it, though its record drops
    // the member.
    for (const int f : {StreamId, SeriesId, Name, CategoryId})
        l.text[size_t(f)] = true;
    // The url's text serves only as a row key, and only copied fields can be keys, so types
    // without a url in their record need not read it.
    l.text[Url] = l.copied[Url];
    for (const int f : asText)
        l.text[size_t(f)] = true;
    return l;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The sort value of an id the way catalogVersion sees it.
double idOrder(bool isNumber, double number, bool isString, std::string_view text) {
    // Missing, null, boolean, list and object ids all keep this 0.
    double d = 0;
    if (isNumber) {
        d = number;
    } else if (isString) {
        // Up to 15 plain digits fit a double exactly and need no QString. Everything else takes
        // the slower path: " 12 " is trimmed to 12, while "abc" and the empty text give 0.
        if (!text.empty() && text.size() <= 15 &&
            std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c); })) {
            std::from_chars(text.data(), text.data() + text.size(), d);
        } else {
            bool ok = false;
            d = jsontext::fromWtf8(text).trimmed().toDouble(&ok);
            if (!ok)
                d = 0;
        }
    }
    // A text such as "nan" converts without an error, yet NaN has no place in an ordering, so
    // sorting by it would be undefined.
    return std::isfinite(d) ? d : 0;
}

// Where one member's value was put while its item is read.
struct Slot {
    // Present and null are kept apart: a null member is still copied into the record as null, but
    // cannot serve as a key or as the fingerprint's id.
    bool present = false;
    bool null = false;
    bool isNumber = false;
    bool isString = false;
    double number = 0;
    // Offsets into m_json and m_text rather than views, because both strings may move in memory as
    // later members are appended.
    quint32 json = 0, jsonSize = 0;
    quint32 text = 0, textSize = 0;
};

class FastReader {
public:
    FastReader(ContentType type, const QLocale& locale) : m_layout(layoutOf(type)), m_folder(locale) {}

    std::optional<MappedSection> read(const QJsonArray& rawCategories, QByteArray& reply);

private:
    error_code readValue(sj::value& v, std::string* json, std::string* text, Slot* slot);
    error_code appendObject(sj::object& o, std::string& json);
    error_code appendString(std::string_view body, std::string* json, std::string* text);
    void appendNumber(const json::Number& n, std::string* json, std::string* text);
    error_code readItem(sj::value& v);
    void emitRow(MappedSection& out);
    std::string_view textOf(int field) const;

    const Layout m_layout;
    const TitleFolder m_folder;
    // One slot per field for the current item only; readItem resets them all.
    std::array<Slot, FieldCount> m_slots;
    error_code cutSlot(int field, Slot& slot, std::string* text);

    // The first two hold the current item's values back to back and keep their capacity between
    // items. The others are scratch space; m_longText takes the text of a copied field that is
    // read only to see whether it must be cut.
    std::string m_json, m_text, m_unescaped, m_key, m_longText;
    // Where the name stands in m_text as the provider sent it (the version looks at that).
    quint32 m_rawName = 0, m_rawNameSize = 0;
    // Both grow over the whole list: each entry refers to its stretch of m_fingerprintTexts by
    // offset, so neither may be cleared between items.
    std::vector<ItemFingerprint> m_fingerprints;
    std::string m_fingerprintTexts;
};

// Writes a string to the record JSON, to the plain text or to both; a null pointer means that form
// is not wanted. `body` is what stands between the quotes, still escaped, and must point into the
// reply itself.
error_code FastReader::appendString(std::string_view body, std::string* json, std::string* text) {
    if (body.find('\\') == std::string_view::npos) {
        // Already in the form the records are written in: valid UTF-8 without control characters.
        if (json)
            json->append(body.data() - 1, body.size() + 2);
        if (text)
            text->append(body);
        return SUCCESS;
    }
    // An escape that cannot be resolved here is left to Qt's parser, which means the whole reply
    // is read again, not just this string.
    if (!json::unescape(body, m_unescaped))
        return declined;
    if (json)
        jsontext::appendUtf8String(*json, m_unescaped);
    if (text)
        text->append(m_unescaped);
    return SUCCESS;
}

// Integers are printed directly; other numbers go through QJsonValue so that their digits come out
// as the Qt path writes them.
void FastReader::appendNumber(const json::Number& n, std::string* json, std::string* text) {
    if (n.integral) {
        // The longest 64-bit integer takes 20 characters with its sign, so to_chars has room and
        // its result needs no check.
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, n.integer);
        if (json)
            json->append(digits, r.ptr);
        if (text)
            text->append(digits, r.ptr);
        return;
    }
    // The free textOf has to be named with its namespace, as the member function of the same name
    // hides it.
    const QJsonValue value(n.value);
    if (json)
        jsontext::appendValue(*json, value);
    if (text)
        jsontext::appendWtf8(*text, catalog::textOf(value));
}

error_code FastReader::appendObject(sj::object& o, std::string& json) {
    // Members come out sorted and the last of equal names wins: Qt's own reading of this one
    // value gives exactly the record the cache has always held.
    std::string_view raw;
    if (auto e = o.raw_json().get(raw))
        return e;
    // The brackets make the object the only element of a list, so it can be taken out as a
    // QJsonValue, the form appendValue writes.
    QByteArray wrapped;
    wrapped.reserve(qsizetype(raw.size()) + 2);
    wrapped.append('[').append(raw.data(), qsizetype(raw.size())).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return declined;
    jsontext::appendValue(json, doc.array().at(0));
    return SUCCESS;
}

// Called with somewhere to write: values nobody keeps go to json::checkValue.
error_code FastReader::readValue(sj::value& v, std::string* json, std::string* text, Slot* slot) {
    sj::json_type type;
    if (auto e = v.type().get(type))
        return e;
    switch (type) {
    case sj::json_type::array: {
        sj::array a;
        if (auto e = v.get_array().get(a))
            return e;
        if (json)
            json->push_back('[');
        bool first = true;
        for (auto element : a) {
            sj::value ev;
            if (auto e = element.get(ev))
                return e;
            if (!first) {
                if (json)
                    json->push_back(',');
                if (text)
                    text->push_back(',');
            }
            first = false;
            // Elements get no slot: a list of strings must not mark its field as a string, or
            // readItem would try to cut it and emitRow would tag a category wrongly.
            if (auto e = readValue(ev, json, text, nullptr))
                return e;
        }
        if (json)
            json->push_back(']');
        return SUCCESS;
    }
    case sj::json_type::object: {
        if (text)
            text->append("[object Object]");
        // With only the text wanted, the object's contents are not written, but they still have to
        // be gone through as JSON.
        if (!json)
            return json::checkValue(v, m_unescaped);
        sj::object o;
        if (auto e = v.get_object().get(o))
            return e;
        return appendObject(o, *json);
    }
    case sj::json_type::string: {
        if (slot)
            slot->isString = true;
        std::string_view body;
        if (auto e = json::readString(v, body))
            return e;
        return appendString(body, json, text);
    }
    case sj::json_type::number: {
        json::Number n;
        if (auto e = json::readNumber(v, n))
            return e;
        appendNumber(n, json, text);
        if (slot) {
            slot->isNumber = true;
            slot->number = n.value;
        }
        return SUCCESS;
    }
    case sj::json_type::boolean: {
        std::string_view token;
        if (auto e = json::readBool(v, token))
            return e;
        if (json)
            json->append(token);
        if (text)
            text->append(token);
        return SUCCESS;
    }
    case sj::json_type::null: {
        if (auto e = json::readNull(v))
            return e;
        if (json)
            json->append("null");
        // Null leaves no text, so a member written as text comes out as "", the same as a missing
        // one.
        if (slot)
            slot->null = true;
        return SUCCESS;
    }
    }
    return declined;
}

// Fills the slots from one item. An entry that is not an object succeeds with all slots empty and
// still gets a row, which for a movie is {"rating":""}, so the row count matches the list.
error_code FastReader::readItem(sj::value& v) {
    m_slots.fill(Slot());
    m_json.clear();
    m_text.clear();
    m_rawName = m_rawNameSize = 0;
    sj::json_type type;
    if (auto e = v.type().get(type))
        return e;
    // Whatever else stands in the list reads as an item without members.
    if (type != sj::json_type::object)
        return json::checkValue(v, m_unescaped);
    sj::object o;
    if (auto e = v.get_object().get(o))
        return e;
    for (auto member : o) {
        sj::field f;
        if (auto e = std::move(member).get(f))
            return e;
        std::string_view key;
        if (auto e = json::readName(f, m_key, key))
            return e;
        const int field = fieldOf(key);
        const bool copied = field >= 0 && m_layout.copied[size_t(field)];
        const bool asText = field >= 0 && m_layout.text[size_t(field)];
        // The on-demand parser does not validate what is merely skipped, so members that are not
        // kept are checked explicitly; otherwise broken JSON in them could go unnoticed.
        if (!copied && !asText) {
            if (auto e = json::checkValue(f.value(), m_unescaped))
                return e;
            continue;
        }
        // A later member of the same name replaces an earlier one.
        Slot& slot = m_slots[size_t(field)];
        // Resetting the whole slot also clears the type flags of the earlier value. With
        // "name":"A" followed by "name":null the slot ends as null, and the bytes of "A" stay in
        // the buffers with nothing pointing to them.
        slot = Slot();
        slot.present = true;
        slot.json = quint32(m_json.size());
        slot.text = quint32(m_text.size());
        const qsizetype max = maxTextLength(key);
        std::string* text = asText ? &m_text : nullptr;
        // A field with a length limit needs its text for measuring even if no key uses it. That
        // text goes to m_longText, which keeps long plots out of m_text.
        if (!text && copied && max > 0) {
            m_longText.clear();
            text = &m_longText;
        }
        if (auto e = readValue(f.value(), copied ? &m_json : nullptr, text, &slot))
            return e;
        slot.jsonSize = quint32(m_json.size()) - slot.json;
        slot.textSize = quint32(m_text.size()) - slot.text;
        // Must come before cutSlot, which moves the slot to the shortened name. The fingerprint
        // keeps using the full one, so a change beyond the cut still changes the version.
        if (field == Name) {
            m_rawName = slot.text;
            m_rawNameSize = slot.textSize;
        }
        if (max > 0 && copied && slot.isString) {
            if (auto e = cutSlot(field, slot, text))
                return e;
        }
    }
    return SUCCESS;
}

// A text longer than its field keeps is cut like the other reader cuts it; its record value and
// (for the name) its text are written again, after the rest.
error_code FastReader::cutSlot(int field, Slot& slot, std::string* text) {
    const qsizetype max = maxTextLength(fieldNames[size_t(field)]);
    // For a field read as text, m_text also holds other members, so only this slot's part is
    // taken; m_longText holds nothing but this value.
    const std::string_view whole =
        text == &m_text ? std::string_view(m_text).substr(slot.text, slot.textSize) : std::string_view(*text);
    // No text has more UTF-16 units than UTF-8 bytes.
    if (qsizetype(whole.size()) <= max)
        return SUCCESS;
    const QString full = jsontext::fromWtf8(whole);
    if (full.size() <= max)
        return SUCCESS;
    std::string cut;
    jsontext::appendWtf8(cut, cutText(full, max));
    // The old value is removed by truncating m_json, which is right only while it is the last
    // thing there. This is why readItem cuts each value straight after reading it.
    if (slot.json + slot.jsonSize != m_json.size())
        return declined;
    m_json.resize(slot.json);
    jsontext::appendUtf8String(m_json, cut);
    slot.jsonSize = quint32(m_json.size()) - slot.json;
    if (text == &m_text) {
        // The short name is appended and the full one left in place, because m_rawName still
        // points to it.
        slot.text = quint32(m_text.size());
        m_text.append(cut);
        slot.textSize = quint32(cut.size());
    }
    return SUCCESS;
}

// Gives an empty view for a missing or null field, and for one that was not read as text. The view
// points into m_text and is good only until that string changes.
std::string_view FastReader::textOf(int field) const {
    const Slot& s = m_slots[size_t(field)];
    return s.present ? std::string_view(m_text).substr(s.text, s.textSize) : std::string_view();
}

// Writes the current item's record and its keys to `out`, then adds its fingerprint. It reads the
// slots without changing them.
void FastReader::emitRow(MappedSection& out) {
    const auto has = [this](int f) { return m_slots[size_t(f)].present && !m_slots[size_t(f)].null; };
    out.beginRow();
    std::string& r = out.recordBuffer();
    r.push_back('{');
    bool first = true;
    for (const int f : m_layout.members) {
        const Slot& s = m_slots[size_t(f)];
        // Fields written as text appear even when the item lacks them; copied ones are left out.
        if (!m_layout.asText[size_t(f)] && !s.present)
            continue;
        if (!first)
            r.push_back(',');
        first = false;
        r.push_back('"');
        r.append(fieldNames[size_t(f)]);
        r.append("\":");
        // The text is quoted whatever the type was: a rating of 7.5 is written as "7.5".
        if (m_layout.asText[size_t(f)])
            jsontext::appendUtf8String(r, textOf(f));
        else
            r.append(std::string_view(m_json).substr(s.json, s.jsonSize));
    }
    r.push_back('}');

    // Six pieces follow each other in this buffer without separators, and endRow is told only
    // their sizes. Pieces must therefore be appended in the order of its arguments, with sizeSince
    // called after each.
    std::string& fields = out.fieldBuffer();
    size_t at = fields.size();
    const auto sizeSince = [&fields, &at] {
        const auto n = quint32(fields.size() - at);
        at = fields.size();
        return n;
    };
    std::string_view key;
    // The first copied field that is neither missing nor null wins, even if its text is empty. A
    // series never takes its key from a `stream_id`, since its record has none.
    for (const int f : {StreamId, SeriesId, Url, Name}) {
        if (m_layout.copied[size_t(f)] && has(f)) {
            key = textOf(f);
            break;
        }
    }
    jsontext::appendSortKeyOfWtf8(fields, key);
    const quint32 keySize = sizeSince();
    m_folder.appendSortKey(fields, textOf(Name));
    const quint32 titleSize = sizeSince();
    const Slot& category = m_slots[CategoryId];
    if (category.isString || category.isNumber) {
        // The tag keeps the JSON type apart: 5 gives "n5" and "5" gives "s5". Other types and a
        // missing category leave the piece empty.
        fields.push_back(category.isString ? 's' : 'n');
        fields.append(textOf(CategoryId));
    }
    const quint32 categorySize = sizeSince();
    fields.append(textOf(Name));
    const quint32 nameSize = sizeSince();
    // The same choice as for the key but without the url: a channel with only a url and a name has
    // the url as its key and the name here.
    for (const int f : {StreamId, SeriesId, Name}) {
        if (m_layout.copied[size_t(f)] && has(f)) {
            fields.append(textOf(f));
            break;
        }
    }
    const quint32 searchKeySize = sizeSince();
    // The category's own JSON, so null and boolean ids are kept here although they got no tagged
    // form above.
    if (category.present)
        fields.append(std::string_view(m_json).substr(category.json, category.jsonSize));
    out.endRow(keySize, titleSize, categorySize, nameSize, searchKeySize, sizeSince());

    // The version looks at the raw item: its stream id, else its series id, mapped or not.
    const int id = has(StreamId) ? StreamId : SeriesId;
    const Slot& idSlot = m_slots[size_t(id)];
    ItemFingerprint fp;
    fp.order = idOrder(idSlot.isNumber, idSlot.number, idSlot.isString, textOf(id));
    fp.offset = quint32(m_fingerprintTexts.size());
    // Builds "id:name:category" with empty parts for what is missing. An item with `stream_id` 7,
    // name "A" and category "3" gives "7:A:3" with the sort value 7.
    m_fingerprintTexts.append(textOf(id));
    m_fingerprintTexts.push_back(':');
    m_fingerprintTexts.append(m_slots[Name].present
                                  ? std::string_view(m_text).substr(m_rawName, m_rawNameSize)
                                  : std::string_view());
    m_fingerprintTexts.push_back(':');
    m_fingerprintTexts.append(textOf(CategoryId));
    fp.size = quint32(m_fingerprintTexts.size()) - fp.offset;
    m_fingerprints.push_back(fp);
}

// Returns nothing as soon as something fails, and `out` goes with it, so a half-read list never
// reaches the caller. simdjson's error codes are zero on success, hence the bare conditions.
std::optional<MappedSection> FastReader::read(const QJsonArray& rawCategories, QByteArray& reply) {
    MappedSection out;
    sj::parser parser;
    sj::document doc;
    if (json::open(reply, parser, doc))
        return std::nullopt;
    sj::json_type type;
    if (doc.type().get(type))
        return std::nullopt;
    if (type == sj::json_type::array) {
        sj::array items;
        if (doc.get_array().get(items))
            return std::nullopt;
        const qsizetype length = reply.size();
        // A rough guess of one item per 128 bytes to save reallocations: a reply of 1,048,576
        // bytes reserves 8,192 rows. A wrong guess costs only memory or time.
        out.reserve(length / 128, length);
        m_fingerprints.reserve(size_t(length / 128));
        for (auto item : items) {
            sj::value v;
            if (item.get(v) || readItem(v))
                return std::nullopt;
            emitRow(out);
        }
        // Anything after the list makes the reply no JSON.
        if (!json::atEnd(doc))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    out.finish();
    // Needs the fingerprints of every item, and sorts them in place, so it runs after the loop.
    out.version = catalogVersion(rawCategories, m_fingerprints, m_fingerprintTexts);
    for (const QJsonValue& c : rawCategories)
        out.categories.append(toCategory(c.toObject()));
    return out;
}

} // namespace

MappedSection readCatalogReply(ContentType type, const QJsonArray& rawCategories, QByteArray reply,
                               const QLocale& locale) {
    {
        // The reader lives in its own block so that its buffers are freed before Qt's parser
        // builds a full document of the same reply.
        FastReader reader(type, locale);
        if (std::optional<MappedSection> section = reader.read(rawCategories, reply))
            return std::move(*section);
    }
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    // The bytes, and below the document, are let go as soon as they are no longer needed, which
    // keeps the peak memory down while mapSection builds the rows.
    reply = QByteArray();
    const bool readable = error.error == QJsonParseError::NoError && doc.isArray();
    const QJsonArray items = readable ? doc.array() : QJsonArray();
    doc = QJsonDocument();
    MappedSection section = mapSection(type, rawCategories, items, locale);
    // Set after mapping, because mapSection sees the same empty list for an unreadable reply as
    // for a valid "[]". Only this flag tells the two apart.
    section.readable = readable;
    return section;
}

} // namespace kelora::catalog
