/*
 * Keeps catalogue items in two byte buffers, one for the records' JSON and one for their key
 * fields, with offsets and sizes per row. Rows are built strictly one after another, and a closing
 * step ends the JSON list; the accessors then cut views out of the buffers by the row's numbers.
 * mapSection runs this sequence over items already parsed by Qt. TitleFolder works apart from it
 * and makes a title's sort key straight from the bytes of a name.
 */
#include "mapped_section.h"

#include "columns.h"
#include "json_text.h"
#include "records.h"

#include <QJsonObject>

namespace kelora::catalog {

// The view points into m_records, so it must not be used after the section is changed or
// destroyed. The index is not checked and must lie below size().
std::string_view MappedSection::record(qsizetype i) const {
    const Row& r = m_rows[size_t(i)];
    return std::string_view(m_records).substr(r.record, r.recordSize);
}

std::string_view MappedSection::field(qsizetype i, int which) const {
    const Row& r = m_rows[size_t(i)];
    // The fields lie end to end without separators, so this order must match the order of
    // appending and the numbers the accessors pass. With fields at 100, a key of 5 bytes and a
    // title of 12, the category starts at 117.
    const quint32 sizes[] = {r.keySize,  r.titleSize,     r.categorySize,
                             r.nameSize, r.searchKeySize, r.categoryJsonSize};
    quint32 at = r.fields;
    for (int f = 0; f < which; ++f)
        at += sizes[f];
    return std::string_view(m_fields).substr(at, sizes[which]);
}

std::string_view MappedSection::key(qsizetype i) const {
    return field(i, 0);
}
std::string_view MappedSection::title(qsizetype i) const {
    return field(i, 1);
}
std::string_view MappedSection::category(qsizetype i) const {
    return field(i, 2);
}
std::string_view MappedSection::name(qsizetype i) const {
    return field(i, 3);
}
std::string_view MappedSection::searchKey(qsizetype i) const {
    return field(i, 4);
}
std::string_view MappedSection::categoryJson(qsizetype i) const {
    return field(i, 5);
}

void MappedSection::reserve(qsizetype items, qsizetype recordBytes) {
    m_rows.reserve(size_t(items));
    // Two extra bytes for the brackets. The sizes are only estimates, as the strings grow when
    // they are exceeded.
    m_records.reserve(size_t(recordBytes) + 2);
    m_fields.reserve(size_t(items) * 64);
}

void MappedSection::beginRow() {
    // The comma goes in before the offset is taken, so it belongs to no record: two records {}
    // start at 1 and 4 in [{},{}.
    if (!m_rows.empty())
        m_records.push_back(',');
    Row r;
    r.record = quint32(m_records.size());
    r.fields = quint32(m_fields.size());
    m_rows.push_back(r);
}

// Completes the row beginRow added last. The record's size is what m_records has grown by since
// then, so its JSON must be fully appended by now.
void MappedSection::endRow(quint32 keySize, quint32 titleSize, quint32 categorySize, quint32 nameSize,
                           quint32 searchKeySize, quint32 categoryJsonSize) {
    Row& r = m_rows.back();
    r.recordSize = quint32(m_records.size()) - r.record;
    r.keySize = keySize;
    r.titleSize = titleSize;
    r.categorySize = categorySize;
    r.nameSize = nameSize;
    r.searchKeySize = searchKeySize;
    r.categoryJsonSize = categoryJsonSize;
}

void MappedSection::finish() {
    // A second call must not add another bracket. Without rows the text is a valid empty list.
    if (m_finished)
        return;
    // Capacity reserved and never written costs address space, not memory: no shrinking copy.
    m_records.push_back(']');
    m_finished = true;
}

void MappedSection::clearRows() {
    // The opening bracket must stay, as beginRow does not write it. The version and categories are
    // left alone.
    m_records.assign(1, '[');
    m_fields.clear();
    m_rows.clear();
    m_finished = false;
}

TitleFolder::TitleFolder(const QLocale& locale) : m_locale(locale) {
    QString ascii;
    QString lowered;
    for (char16_t c = 0; c < 0x80; ++c) {
        ascii.append(QChar(c));
        lowered.append(QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c));
    }
    m_asciiPlain = locale.toLower(ascii) == lowered;
}

void TitleFolder::appendSortKey(std::string& out, std::string_view name) const {
    bool ascii = m_asciiPlain;
    for (size_t i = 0; ascii && i < name.size(); ++i)
        ascii = static_cast<unsigned char>(name[i]) < 0x80;
    if (!ascii) {
        // The locale has to see the whole decoded text here, as bytes cannot be folded one by one.
        jsontext::appendSortKey(out, m_locale.toLower(jsontext::fromWtf8(name).trimmed()));
        return;
    }
    // Space and tab to carriage return are the ASCII characters that trimmed() removes, which
    // keeps both paths alike.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t begin = 0;
    size_t end = name.size();
    while (begin < end && space(name[begin]))
        ++begin;
    while (end > begin && space(name[end - 1]))
        --end;
    // An ASCII character is its own sort key byte, so " The End " gives "the end" with no
    // conversion.
    for (size_t i = begin; i < end; ++i) {
        const char c = name[i];
        out.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    }
}

namespace {

QJsonObject mapItem(ContentType type, const QJsonObject& raw) {
    switch (type) {
    case ContentType::Live:
        return toLiveStream(raw);
    case ContentType::Vod:
        return toVodStream(raw);
    case ContentType::Series:
        return toSeries(raw);
    }
    return {};
}

QString searchKeyOf(const QJsonObject& stream) {
    // The first field that is present and not null wins, so an id of 0 or an empty string still
    // counts.
    for (const char* field : {"stream_id", "series_id", "name"}) {
        const QJsonValue v = stream.value(QLatin1String(field));
        if (!v.isUndefined() && !v.isNull())
            return textOf(v);
    }
    return {};
}

} // namespace

MappedSection mapSection(ContentType type, const QJsonArray& rawCategories, const QJsonArray& rawItems,
                         const QLocale& locale) {
    MappedSection out;
    out.version = catalogVersion(rawCategories, rawItems);
    for (const QJsonValue& c : rawCategories)
        out.categories.append(toCategory(c.toObject()));
    out.reserve(rawItems.size(), rawItems.size() * 256);
    for (const QJsonValue& item : rawItems) {
        // An item that is not an object maps from an empty one and still takes a row, which keeps
        // row numbers equal to positions in rawItems.
        const QJsonObject mapped = mapItem(type, item.toObject());
        out.beginRow();
        jsontext::appendValue(out.recordBuffer(), mapped);
        std::string& f = out.fieldBuffer();
        size_t at = f.size();
        // Returns the bytes added since the last call and moves the mark, so it must be called
        // right after each field. The mark is an offset and survives the buffer being moved.
        const auto sizeSince = [&f, &at] {
            const auto n = quint32(f.size() - at);
            at = f.size();
            return n;
        };
        jsontext::appendSortKey(f, itemKey(mapped));
        const quint32 key = sizeSince();
        jsontext::appendSortKey(f, titleSort(mapped, locale));
        const quint32 title = sizeSince();
        const QJsonValue categoryId = mapped.value(QLatin1String("category_id"));
        f += store::categoryKey(categoryId);
        const quint32 category = sizeSince();
        jsontext::appendWtf8(f, textOf(mapped.value(QLatin1String("name"))));
        const quint32 name = sizeSince();
        jsontext::appendWtf8(f, searchKeyOf(mapped));
        const quint32 searchKey = sizeSince();
        // appendValue would write null for an absent id; the test keeps absent (empty) apart from
        // an explicit null.
        if (!categoryId.isUndefined())
            jsontext::appendValue(f, categoryId);
        const quint32 categoryJson = sizeSince();
        out.endRow(key, title, category, name, searchKey, categoryJson);
    }
    out.finish();
    return out;
}

} // namespace kelora::catalog
