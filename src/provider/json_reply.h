#pragma once

#include <QByteArray>
#include <optional>

namespace kelora {

// The number of elements of the JSON array a reply holds, read in place without building a
// document: none when the reply holds another JSON value or is no JSON (as Qt's parser reads it;
// forms strict JSON refuses are left to that parser).
std::optional<qint64> jsonArrayLength(QByteArray reply);

} // namespace kelora
