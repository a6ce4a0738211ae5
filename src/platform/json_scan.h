#pragma once

#include <string>
#include <string_view>

// Strict checks of JSON scalars read straight from a document's bytes, for readers that walk big
// replies in place. Anything they refuse is left to Qt's parser, which takes a few more forms.
namespace kelora::json {

// Without the white space JSON allows after a token.
std::string_view trimmedToken(std::string_view token);
// A number as JSON writes it; `whole` when it has neither a fraction nor an exponent.
bool isNumber(std::string_view token, bool& whole);
// The body of a string token, without its quotes; false when the token is no string.
bool stringBody(std::string_view token, std::string_view& body);
// A string's body as UTF-8 text with its escapes resolved: only the escapes JSON knows, and no
// lone surrogates. `out` is cleared first.
bool unescape(std::string_view body, std::string& out);
// A member name's raw text, from just after its opening quote up to its closing one, in a document
// a parser has already checked; `escaped` when it holds an escape.
inline std::string_view rawName(const char* begin, bool& escaped) {
    const char* end = begin;
    escaped = false;
    while (*end != '"') {
        if (*end == '\\') {
            escaped = true;
            ++end;
        }
        ++end;
    }
    return std::string_view(begin, size_t(end - begin));
}
// Appends a code point as UTF-8 (a lone surrogate as its three-byte form).
void appendUtf8(std::string& out, char32_t c);

} // namespace kelora::json
