#pragma once

#include <QJsonValue>
#include <QStringView>
#include <string>

// Compact JSON text without white space, written straight into a byte buffer: the hot path of the
// index write and the exact text the catalogue version hashes. Strings use the standard escapes
// (\" \\ \b \f \n \r \t, \u00xx for other control characters, \udxxx for lone surrogates) and are
// otherwise UTF-8; integers print without a fraction, other numbers in their shortest exact form.
namespace kelora::catalog::jsontext {

void appendString(std::string& out, QStringView s);
void appendValue(std::string& out, const QJsonValue& value);

// Code units of UTF-16 text, each encoded like a UTF-8 code point (CESU-8): byte order equals the
// text's UTF-16 code-unit order, at one byte per ASCII character.
void appendSortKey(std::string& out, QStringView s);

} // namespace kelora::catalog::jsontext
