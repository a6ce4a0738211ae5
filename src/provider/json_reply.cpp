/*
 * Counts a reply's array elements in one streaming pass, and hands the reply to Qt's full parser
 * whenever that pass cannot settle the answer.
 */
#include "json_reply.h"

#include "platform/json_walk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <string>

namespace kelora {

namespace {

// None when the in-place reader declines the reply.
std::optional<std::optional<qint64>> fastLength(QByteArray& reply) {
    using Out = std::optional<std::optional<qint64>>;
    namespace sj = simdjson::ondemand;
    sj::parser parser;
    sj::document doc;
    sj::json_type type;
    if (json::open(reply, parser, doc) || doc.type().get(type))
        return std::nullopt;
    // An object is a final answer: the outer optional is set and the inner one empty, so the
    // caller returns none without a second parse.
    if (type == sj::json_type::object)
        return Out(std::optional<qint64>());
    if (type != sj::json_type::array)
        return std::nullopt;
    sj::array items;
    if (doc.get_array().get(items))
        return std::nullopt;
    std::string scratch;
    qint64 count = 0;
    for (auto item : items) {
        sj::value v;
        // A failing element discards the partial count: [1, 2, x] stops at x with count 2, and Qt
        // decides.
        if (item.get(v) || json::checkValue(v, scratch))
            return std::nullopt;
        ++count;
    }
    if (!json::atEnd(doc))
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
