#pragma once

#include "db.h"
#include "mapped_section.h"
#include "platform/kinds.h"
#include "platform/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

// Substring search over names. The movie and series names of each provider and type are kept
// folded beside the whole-catalogue record ("search_names"), so that a search reads a few compact
// columns instead of parsing every record; a trigger on "files" drops them whenever that record
// changes by any path, and the next search rebuilds them from it.
namespace kelora::catalog {

// Both sides of a match are folded alike: Unicode lower case without the user's locale rules.
QString foldForSearch(QStringView text);
// The folded text as the needle of FoldedTexts::find.
QByteArray searchNeedle(QStringView query);

// A list of texts, folded and packed for substring search.
class FoldedTexts {
public:
    void reserve(qsizetype count, qsizetype bytes);
    void append(QStringView text);
    qsizetype size() const { return qsizetype(m_ends.size()); }
    // Ascending positions of the texts that contain `needle` (see searchNeedle); none for "".
    std::vector<quint32> find(QByteArrayView needle) const;

    const QByteArray& packed() const { return m_bytes; }
    // Back from packed(); throws db::Error unless it holds `count` texts.
    static FoldedTexts fromPacked(QByteArray packed, qsizetype count);

private:
    QByteArray m_bytes;          // each folded text as UTF-8 followed by a 0 byte
    std::vector<quint32> m_ends; // where each text's 0 byte is
};

// The movies or series of one provider and type in provider order: their folded names and what a
// search result shows of each.
class SearchNames {
public:
    static std::shared_ptr<const SearchNames> fromStreams(const QJsonArray& streams);
    static std::shared_ptr<const SearchNames> fromSection(const MappedSection& section);
    static std::shared_ptr<const SearchNames> fromColumns(QByteArray folded, QByteArray fields,
                                                          qsizetype count);

    qsizetype size() const { return m_names.size(); }
    const FoldedTexts& names() const { return m_names; }
    QString name(qsizetype i) const;
    // The text of `stream_id`, else `series_id`, else `name`.
    QString key(qsizetype i) const;
    QJsonValue categoryId(qsizetype i) const;
    const QByteArray& fieldsColumn() const { return m_fields; }

private:
    QByteArrayView field(qsizetype i, int which) const;

    FoldedTexts m_names;
    QByteArray m_fields;          // per item: name, key, category id as JSON, each length-prefixed
    std::vector<quint32> m_start; // where each item's fields begin
};

struct NameMatches {
    std::shared_ptr<const SearchNames> names;
    std::vector<quint32> items; // positions in `names`
};

// The movies ("vod") or series of a provider whose folded name contains the needle, in provider
// order; none when the provider has no whole-catalogue record of the type. Fails when the
// catalogue cannot be read.
QCoro::Task<Result<NameMatches>> searchNames(QString playlistId, ContentType type, QByteArray needle);

namespace store {
// Inside the caller's write transaction, after the whole-catalogue record has been written.
void writeSearchNames(db::Connection& c, const QString& playlistId, ContentType type,
                      const QJsonArray& streams);
void writeSearchNames(db::Connection& c, const QString& playlistId, ContentType type,
                      const MappedSection& section);
// The prepared names, rebuilt from the whole-catalogue record when missing or out of date.
std::shared_ptr<const SearchNames> readSearchNames(db::Connection& c, const QString& path,
                                                   const QString& playlistId, ContentType type);
} // namespace store

} // namespace kelora::catalog
