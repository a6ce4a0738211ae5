/*
 * Turns catalogue values into the text kept in columns and back. Both array and object reading go
 * through one parser, so malformed text and JSON of the wrong shape surface alike as a Damaged
 * error. The lookups report a missing row as an empty optional instead, which keeps "not there"
 * apart from "unreadable".
 */
#include "columns.h"

#include "json_text.h"
#include "records.h"

#include <QJsonDocument>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora::catalog::store {

namespace {
QJsonDocument parse(QByteArrayView text) {
    QJsonParseError error{};
    // fromRawData wraps the caller's bytes without copying them, so they only have to stay valid
    // during this call.
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    if (error.error != QJsonParseError::NoError)
        throw db::Error{u"stored record is not valid JSON (%1)"_s.arg(error.errorString()),
                        db::Error::Kind::Damaged};
    return doc;
}
} // namespace

// The text "5" becomes "s5", and an empty text becomes "s", not the "" of an invalid id.
std::string categoryKey(const QJsonValue& id) {
    if (id.isString())
        return "s" + id.toString().toStdString();
    if (id.isDouble())
        return "n" + textOf(id).toStdString();
    return {};
}

std::string compact(const QJsonValue& v) {
    std::string out;
    jsontext::appendValue(out, v);
    return out;
}

QJsonArray parseArray(QByteArrayView text) {
    const QJsonDocument doc = parse(text);
    if (!doc.isArray())
        throw db::Error{u"stored record is not a list"_s, db::Error::Kind::Damaged};
    return doc.array();
}

QJsonObject parseObject(QByteArrayView text) {
    const QJsonDocument doc = parse(text);
    if (!doc.isObject())
        throw db::Error{u"stored record is not an object"_s, db::Error::Kind::Damaged};
    return doc.object();
}

std::optional<QJsonArray> readArrayColumn(db::Connection& c, const char* sql, const QString& a,
                                          const QString& b) {
    db::Statement s(c, sql);
    s.bind(1, a).bind(2, b);
    if (!s.next())
        return std::nullopt;
    // Parsed before the return finalizes s, which owns the bytes.
    return parseArray(s.bytes(0));
}

qint64 clampLimit(qint64 limit) {
    // 0 and -1 both become 1; the cap is 2^40.
    return std::clamp<qint64>(limit, 1, qint64(1) << 40);
}

std::optional<qint64> findPair(db::Connection& c, const QString& playlistId, ContentType type) {
    db::Statement s(c, "SELECT pair FROM stream_pairs WHERE playlist_id=?1 AND type=?2");
    s.bind(1, playlistId).bind(2, toText(type));
    return s.next() ? std::optional<qint64>(s.integer(0)) : std::nullopt;
}

bool hasCategory(const QJsonValue& categoryId) {
    return !categoryId.isUndefined() && !categoryId.isNull() && categoryId != QJsonValue(QString());
}

bool sameId(const QJsonValue& a, const QJsonValue& b) {
    // Two undefined values compare equal in Qt, so without the first test two missing ids would
    // match.
    return !a.isUndefined() && a == b;
}

} // namespace kelora::catalog::store
