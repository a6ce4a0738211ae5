#include "json_reply.h"

#include "platform/json_scan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <charconv>
#include <cmath>
#include <simdjson.h>
#include <string>

namespace kelora {

namespace {

namespace sj = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

constexpr error_code declined = simdjson::TAPE_ERROR;

// Checks one value and everything in it.
class Checker {
public:
    error_code value(sj::value& v) {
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
                if (auto e = value(ev))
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
                if (!key(f.key().raw()))
                    return declined;
                if (auto e = value(f.value()))
                    return e;
            }
            return SUCCESS;
        }
        case sj::json_type::string: {
            std::string_view body;
            // Values left unread are skipped by counting brackets alone: consuming each one has
            // the separator after it checked.
            sj::raw_json_string consumed;
            if (!json::stringBody(v.raw_json_token(), body) || v.get_raw_json_string().get(consumed))
                return declined;
            if (body.find('\\') != std::string_view::npos && !json::unescape(body, m_scratch))
                return declined;
            return SUCCESS;
        }
        case sj::json_type::number: {
            const std::string_view token = json::trimmedToken(v.raw_json_token());
            double consumed = 0;
            bool whole = false;
            if (v.get_double().get(consumed) || !json::isNumber(token, whole))
                return declined;
            double d = 0;
            const auto r = std::from_chars(token.data(), token.data() + token.size(), d);
            // Qt refuses numbers that overflow or underflow to zero; it decides those.
            if (r.ec != std::errc() || r.ptr != token.data() + token.size() || !std::isfinite(d))
                return declined;
            return SUCCESS;
        }
        case sj::json_type::boolean: {
            const std::string_view token = json::trimmedToken(v.raw_json_token());
            bool consumed = false;
            if (v.get_bool().get(consumed))
                return declined;
            return token == "true" || token == "false" ? SUCCESS : declined;
        }
        case sj::json_type::null: {
            const bool spelled = json::trimmedToken(v.raw_json_token()) == "null";
            bool isNull = false;
            return spelled && !v.is_null().get(isNull) && isNull ? SUCCESS : declined;
        }
        }
        return declined;
    }

private:
    // A member name, from just after its opening quote.
    bool key(const char* begin) {
        bool escaped = false;
        const std::string_view name = json::rawName(begin, escaped);
        return !escaped || json::unescape(name, m_scratch);
    }

    std::string m_scratch;
};

// None when the reader declines the reply.
std::optional<std::optional<qint64>> fastLength(QByteArray& reply) {
    using Out = std::optional<std::optional<qint64>>;
    qsizetype skip = 0;
    if (reply.startsWith("\xef\xbb\xbf")) // Qt's parser steps over a byte order mark
        skip = 3;
    if (reply.data_ptr().freeSpaceAtEnd() < qsizetype(simdjson::SIMDJSON_PADDING))
        reply.reserve(reply.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    const size_t length = size_t(reply.size() - skip);
    const simdjson::padded_string_view input(reply.constData() + skip, length,
                                             length + size_t(reply.data_ptr().freeSpaceAtEnd()));
    sj::parser parser;
    sj::document doc;
    sj::json_type type;
    if (parser.iterate(input).get(doc) || doc.type().get(type))
        return std::nullopt;
    if (type == sj::json_type::object)
        return Out(std::optional<qint64>());
    if (type != sj::json_type::array)
        return std::nullopt;
    sj::array items;
    if (doc.get_array().get(items))
        return std::nullopt;
    Checker check;
    qint64 count = 0;
    for (auto item : items) {
        sj::value v;
        if (item.get(v) || check.value(v))
            return std::nullopt;
        ++count;
    }
    if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return Out(count);
}

} // namespace

std::optional<qint64> jsonArrayLength(QByteArray reply) {
    if (const auto fast = fastLength(reply))
        return *fast;
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    return doc.isArray() ? std::optional<qint64>(doc.array().size()) : std::nullopt;
}

} // namespace kelora
