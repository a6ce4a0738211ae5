#include "json_walk.h"

#include "json_scan.h"

#include <charconv>
#include <cmath>

namespace kelora::json {

using simdjson::error_code;
using simdjson::SUCCESS;

namespace {

constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

} // namespace

error_code open(QByteArray& reply, sj::parser& parser, sj::document& doc) {
    const qsizetype skip = reply.startsWith(byteOrderMark.data()) ? 3 : 0;
    // The parser reads up to a padding's width past the end.
    if (reply.data_ptr().freeSpaceAtEnd() < qsizetype(simdjson::SIMDJSON_PADDING))
        reply.reserve(reply.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    const size_t length = size_t(reply.size() - skip);
    const size_t capacity = length + size_t(reply.data_ptr().freeSpaceAtEnd());
    return parser.iterate(simdjson::padded_string_view(reply.constData() + skip, length, capacity)).get(doc);
}

bool atEnd(sj::document& doc) {
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

error_code readString(sj::value& v, std::string_view& body) {
    const std::string_view token = v.raw_json_token();
    sj::raw_json_string consumed;
    if (auto e = v.get_raw_json_string().get(consumed))
        return e;
    if (!stringBody(token, body) || body.starts_with(byteOrderMark))
        return declined;
    return SUCCESS;
}

error_code readName(sj::field& f, std::string& scratch, std::string_view& name) {
    bool escaped = false;
    name = rawName(f.key().raw(), escaped);
    if (name.starts_with(byteOrderMark))
        return declined;
    if (!escaped)
        return SUCCESS;
    if (!unescape(name, scratch))
        return declined;
    name = scratch;
    return SUCCESS;
}

error_code readNumber(sj::value& v, Number& out) {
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
        return SUCCESS;
    }
    const auto r = std::from_chars(begin, end, out.value);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(out.value))
        return declined;
    return SUCCESS;
}

error_code readBool(sj::value& v, std::string_view& token) {
    token = trimmedToken(v.raw_json_token());
    bool consumed = false;
    if (v.get_bool().get(consumed) || (token != "true" && token != "false"))
        return declined;
    return SUCCESS;
}

error_code readNull(sj::value& v) {
    const bool spelled = trimmedToken(v.raw_json_token()) == "null";
    bool isNull = false;
    return spelled && !v.is_null().get(isNull) && isNull ? SUCCESS : declined;
}

error_code checkValue(sj::value& v, std::string& scratch) {
    sj::json_type type;
    if (auto e = v.type().get(type))
        return e;
    switch (type) {
    case sj::json_type::array: {
        sj::array a;
        if (auto e = v.get_array().get(a))
            return e;
        for (auto element : a) {
            sj::value ev;
            if (auto e = element.get(ev))
                return e;
            if (auto e = checkValue(ev, scratch))
                return e;
        }
        return SUCCESS;
    }
    case sj::json_type::object: {
        sj::object o;
        if (auto e = v.get_object().get(o))
            return e;
        for (auto member : o) {
            sj::field f;
            if (auto e = std::move(member).get(f))
                return e;
            std::string_view name;
            if (auto e = readName(f, scratch, name))
                return e;
            if (auto e = checkValue(f.value(), scratch))
                return e;
        }
        return SUCCESS;
    }
    case sj::json_type::string: {
        std::string_view body;
        if (auto e = readString(v, body))
            return e;
        if (body.find('\\') != std::string_view::npos && !unescape(body, scratch))
            return declined;
        return SUCCESS;
    }
    case sj::json_type::number: {
        Number n;
        return readNumber(v, n);
    }
    case sj::json_type::boolean: {
        std::string_view token;
        return readBool(v, token);
    }
    case sj::json_type::null:
        return readNull(v);
    }
    return declined;
}

} // namespace kelora::json
