#pragma once

#include <QByteArray>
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

// Starts reading `reply` in place, after a byte order mark (which Qt's parser steps over). Makes
// room for the parser's padding first, so `reply` may grow its capacity.
simdjson::error_code open(QByteArray& reply, sj::parser& parser, sj::document& doc);
// Whether nothing but white space follows the document's value, once it has been read.
bool atEnd(sj::document& doc);

// A string's body as it stands between its quotes; declined when it opens with a byte order mark,
// which Qt's parser drops.
simdjson::error_code readString(sj::value& v, std::string_view& body);
// A member's name with its escapes resolved (into `scratch` when it has any).
simdjson::error_code readName(sj::field& f, std::string& scratch, std::string_view& name);

struct Number {
    std::string_view token;
    bool integral = false; // whole and within 64 bits: `integer` holds it
    std::int64_t integer = 0;
    double value = 0;
};
// Declined when the number overflows or underflows to zero.
simdjson::error_code readNumber(sj::value& v, Number& out);
simdjson::error_code readBool(sj::value& v, std::string_view& token);
simdjson::error_code readNull(sj::value& v);

// Checks a value and everything in it.
simdjson::error_code checkValue(sj::value& v, std::string& scratch);

} // namespace kelora::json
