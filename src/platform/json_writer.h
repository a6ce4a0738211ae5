#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QStringList>

namespace kelora {

namespace json {
// The key orders of the records that files and peers expect in a fixed layout.
using KeyOrders = QList<QStringList>;

// JSON text with stable key orders: an object whose keys all belong to one of `orders` is written
// in the first such order; any other object with sorted keys. Pretty output uses two-space
// indentation.
QByteArray write(const QJsonValue& value, const KeyOrders& orders = {}, bool pretty = false);
// Appends one string literal, escaped, for writers that stream big outputs piece by piece.
void appendString(QByteArray& out, const QString& text);
} // namespace json

} // namespace kelora
