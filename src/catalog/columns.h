#pragma once

#include "db.h"
#include "platform/kinds.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <string>

// How catalogue values are kept in columns and read back, shared by the index writer and the
// record queries. Parse failures throw db::Error like the rest of the blocking code.
namespace kelora::catalog::store {

// The stored form of a category id: its JSON type tagged in front, so that 5 and "5" stay
// different ids. Only numbers and texts are valid ids; any other value gives "", which keeps the
// row out of the category index.
std::string categoryKey(const QJsonValue& id);

inline QByteArrayView view(const std::string& s) {
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

// Compact JSON text of a record or list.
std::string compact(const QJsonValue& v);
QJsonArray parseArray(QByteArrayView text);
QJsonObject parseObject(QByteArrayView text);

// The JSON list in the first column of `sql`'s first row (bound to a and b); none without a row.
std::optional<QJsonArray> readArrayColumn(db::Connection& c, const char* sql, const QString& a,
                                          const QString& b);

// At least one; at most far more than any catalogue, so that offset + limit cannot overflow.
qint64 clampLimit(qint64 limit);

// The number "streams" knows a provider and type by; none before its first index.
std::optional<qint64> findPair(db::Connection& c, const QString& playlistId, ContentType type);

// Whether a category id selects one category ("" and null select the whole type).
bool hasCategory(const QJsonValue& categoryId);
// The same value and the same JSON type (numbers by value).
bool sameId(const QJsonValue& a, const QJsonValue& b);

} // namespace kelora::catalog::store
