#pragma once

#include <QJsonValue>
#include <QStringView>
#include <string>
#include <string_view>

// Compact JSON text without white space, written straight into a byte buffer: the hot path of the
// index write and the exact text the catalogue version hashes. Strings use the standard escapes
// (\" \\ \b \f \n \r \t, \u00xx for other control characters, \udxxx for lone surrogates) and are
// otherwise UTF-8; integers print without a fraction, other numbers in their shortest exact form.
namespace kelora::catalog::jsontext {

void appendString(std::string& out, QStringView s);
void appendValue(std::string& out, const QJsonValue& value);

// Text kept as bytes is UTF-8, except that a lone surrogate (which a JSON string may carry as an
// escape) is kept as its three-byte form (WTF-8); valid UTF-8 input never holds such bytes.
// appendUtf8String(wtf8(s)) gives the same bytes as appendString(s).
void appendUtf8String(std::string& out, std::string_view wtf8);
void appendWtf8(std::string& out, QStringView s);
QString fromWtf8(std::string_view wtf8);
// appendSortKey of the text, from its bytes.
void appendSortKeyOfWtf8(std::string& out, std::string_view wtf8);

// Code units of UTF-16 text, each encoded like a UTF-8 code point (CESU-8): byte order equals the
// text's UTF-16 code-unit order, at one byte per ASCII character.
void appendSortKey(std::string& out, QStringView s);

} // namespace kelora::catalog::jsontext
