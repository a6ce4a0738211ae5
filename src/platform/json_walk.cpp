/*
 * Opens a reply for simdjson's on-demand parser and checks values by walking them recursively. The
 * reply must stay alive and unchanged while the document is read, since the parser works on its
 * bytes in place. checkValue hands each scalar to the inline reader for its type and descends into
 * arrays and objects; the first error ends the whole walk.
 */
#include "json_walk.h"

namespace kelora::json {

using simdjson::error_code;
using simdjson::SUCCESS;

error_code open(QByteArray& reply, sj::parser& parser, sj::document& doc) {
    const qsizetype skip = reply.startsWith(byteOrderMark.data()) ? 3 : 0;
    // The parser reads up to a padding's width past the end.
    if (reply.data_ptr().freeSpaceAtEnd() < qsizetype(simdjson::SIMDJSON_PADDING))
        reply.reserve(reply.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    const size_t length = size_t(reply.size() - skip);
    // Room from the start of the text to the end of the buffer, measured after the reserve above,
    // which may have changed it.
    const size_t capacity = length + size_t(reply.data_ptr().freeSpaceAtEnd());
    return parser.iterate(simdjson::padded_string_view(reply.constData() + skip, length, capacity)).get(doc);
}

bool atEnd(sj::document& doc) {
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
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
            // The name is read before the value because on-demand parsing only moves forward.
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
        // The decoded text is not used; unescape runs here only to check the escapes, and a body
        // without a backslash has none.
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
