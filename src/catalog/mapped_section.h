#pragma once

#include "platform/kinds.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QLocale>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

// One content type of a provider's catalogue, mapped into what the cache stores: the category
// records, the catalogue version, and per item the record's compact JSON text with the keys the
// index sorts and selects by. The records lie one after another in a single buffer that already is
// the whole-catalogue list as stored, so writing it needs no further copy.
namespace kelora::catalog {

class MappedSection {
public:
    struct Row {
        quint32 record = 0; // where the record's JSON begins in records()
        quint32 recordSize = 0;
        quint32 fields = 0; // where the row's key fields begin in the fields buffer
        quint32 keySize = 0, titleSize = 0, categorySize = 0;
        quint32 nameSize = 0, searchKeySize = 0, categoryJsonSize = 0;
    };

    QString version;       // catalogVersion of the raw categories and items
    QJsonArray categories; // Category records
    bool readable = true;  // false when the reply was not a JSON list

    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    // "[record,record,...]" in provider order.
    std::string_view records() const { return m_records; }
    std::string_view record(qsizetype i) const;
    // The index keys: itemKey and title_sort as sort keys (see jsontext::appendSortKey), the tagged
    // category id (see store::categoryKey; empty without a valid one).
    std::string_view key(qsizetype i) const;
    std::string_view title(qsizetype i) const;
    std::string_view category(qsizetype i) const;
    // What the name search keeps: the name's text, the text of `stream_id`, else `series_id`, else
    // `name`, and `category_id` as compact JSON (empty when absent). Texts are WTF-8.
    std::string_view name(qsizetype i) const;
    std::string_view searchKey(qsizetype i) const;
    std::string_view categoryJson(qsizetype i) const;

    // Building, one item at a time: beginRow, append the record's JSON to recordBuffer() and the
    // fields in their order to fieldBuffer(), then endRow with the sizes of the fields.
    void reserve(qsizetype items, qsizetype recordBytes);
    void beginRow();
    std::string& recordBuffer() { return m_records; }
    std::string& fieldBuffer() { return m_fields; }
    void endRow(quint32 keySize, quint32 titleSize, quint32 categorySize, quint32 nameSize,
                quint32 searchKeySize, quint32 categoryJsonSize);
    void finish(); // closes the list; call once after the last row
    void clearRows();

private:
    std::string_view field(qsizetype i, int which) const;

    std::string m_records = std::string(1, '[');
    std::string m_fields;
    std::vector<Row> m_rows;
    bool m_finished = false;
};

// The mapping of raw items already parsed into JSON objects (M3U playlists, and replies the fast
// reader leaves to Qt's parser): toCategory, toLiveStream/toVodStream/toSeries, itemKey, titleSort
// and catalogVersion, the rules every path is measured against.
MappedSection mapSection(ContentType type, const QJsonArray& rawCategories, const QJsonArray& rawItems,
                         const QLocale& locale = QLocale());

// Lower-casing of a trimmed title the way titleSort does it, with a shortcut for ASCII titles
// when the locale lower-cases ASCII like everyone else.
class TitleFolder {
public:
    explicit TitleFolder(const QLocale& locale);
    // Appends the sort key of the folded title of `name` (WTF-8) to `out`.
    void appendSortKey(std::string& out, std::string_view name) const;

private:
    QLocale m_locale;
    bool m_asciiPlain = false;
};

} // namespace kelora::catalog
