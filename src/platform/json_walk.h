#pragma once

#include "json_scan.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <simdjson.h>
#include <string>
#include <string_view>

// Strict reads of single values through simdjson's on-demand parser, for readers that walk big
// replies in place. Every read consumes its value: a value left unread is skipped by counting
// brackets alone, so whatever follows it would go unchecked. What they decline is left to Qt's
// parser, which takes a few more forms and decides those.
namespace kelora::json {

namespace sj = simdjson::ondemand;

// Anything the readers do not take.
constexpr simdjson::error_code declined = simdjson::TAPE_ERROR;
constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

// Starts reading `reply` in place, after a byte order mark (which Qt's parser steps over). Makes
// room for the parser's padding first, so `reply` may grow its capacity.
simdjson::error_code open(QByteArray& reply, sj::parser& parser, sj::document& doc);
// Whether nothing but white space follows the document's value, once it has been read.
bool atEnd(sj::document& doc);

// The readers of single values are inline: a reply holds millions of them.

struct Number {
    std::string_view token;
    bool integral = false; // whole and within 64 bits: `integer` holds it
    std::int64_t integer = 0;
    double value = 0;
};

// A string's body as it stands between its quotes; declined when it opens with a byte order mark,
// which Qt's parser drops.
inline simdjson::error_code readString(sj::value& v, std::string_view& body) {
    const std::string_view token = v.raw_json_token();
    sj::raw_json_string consumed;
    if (auto e = v.get_raw_json_string().get(consumed))
        return e;
    if (!stringBody(token, body) || body.starts_with(byteOrderMark))
        return declined;
    return simdjson::SUCCESS;
}

// A member's name with its escapes resolved (into `scratch` when it has any).
inline simdjson::error_code readName(sj::field& f, std::string& scratch, std::string_view& name) {
    bool escaped = false;
    name = rawName(f.key().raw(), escaped);
    if (name.starts_with(byteOrderMark))
        return declined;
    if (!escaped)
        return simdjson::SUCCESS;
    if (!unescape(name, scratch))
        return declined;
    name = scratch;
    return simdjson::SUCCESS;
}

// Declined when the number overflows or underflows to zero.
inline simdjson::error_code readNumber(sj::value& v, Number& out) {
    out = Number();
    out.token = trimmedToken(v.raw_json_token());
    double consumed = 0;
    bool whole = false;
    if (v.get_double().get(consumed) || !isNumber(out.token, whole))
        return declined;
    const char* begin = out.token.data();
    const char* end = begin + out.token.size();
    if (whole && std::from_chars(begin, end, out.integer).ec == std::errc()) {
        out.integral = true;
        out.value = double(out.integer);
        return simdjson::SUCCESS;
    }
    const auto r = std::from_chars(begin, end, out.value);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(out.value))
        return declined;
    return simdjson::SUCCESS;
}

inline simdjson::error_code readBool(sj::value& v, std::string_view& token) {
    token = trimmedToken(v.raw_json_token());
    bool consumed = false;
    if (v.get_bool().get(consumed) || (token != "true" && token != "false"))
        return declined;
    return simdjson::SUCCESS;
}

inline simdjson::error_code readNull(sj::value& v) {
    const bool spelled = trimmedToken(v.raw_json_token()) == "null";
    bool isNull = false;
    return spelled && !v.is_null().get(isNull) && isNull ? simdjson::SUCCESS : declined;
}

// Checks a value and everything in it.
simdjson::error_code checkValue(sj::value& v, std::string& scratch);

} // namespace kelora::json
