#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringList>

namespace kelora {

// JSON text with stable key orders: objects whose keys all belong to a registered order are
// written in that order (records that files and peers expect in a fixed layout); other objects
// are written with sorted keys. Pretty output uses two-space indentation.
namespace json {
void registerKeyOrder(const QStringList& keys);
QByteArray write(const QJsonValue& value, bool pretty = false);
// Appends one string literal, escaped, for writers that stream big outputs piece by piece.
void appendString(QByteArray& out, const QString& text);
} // namespace json

} // namespace kelora
