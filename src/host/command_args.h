#pragma once

#include "platform/result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace kelora {

// Decoding of command arguments with the bridge's error texts.
namespace args {

enum class Kind { Text, Bool, Object, TextList };

// "invalid type: integer `5`, expected a string" — how the decoder names a wrong JSON shape.
QString typeMismatch(const QJsonValue& actual, const QString& expected);
QString expectedName(Kind kind);
bool matches(const QJsonValue& v, Kind kind);

QString missingKey(const QString& command, const QString& key);
QString invalid(const QString& command, const QString& key, const QString& reason);

// Reads a text field of an object argument; none when it is optional and absent or null. A required
// field that is absent fails with "missing field `x`", a field of the wrong shape with the type
// mismatch text.
Result<std::optional<QString>> textField(const QJsonObject& o, const QString& field, bool required);

} // namespace args
} // namespace kelora
