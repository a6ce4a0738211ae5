/*
 * Checks JSON command arguments against an expected kind and builds the error texts for those that
 * do not fit. A caller tests a value with matches, and on failure combines expectedName and
 * typeMismatch into a reason that invalid wraps with the command and argument names. textField
 * does the check and the reading in one step for a field of an object. Nothing here keeps state.
 */
#include "command_args.h"

#include <QJsonArray>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora::args {

QString typeMismatch(const QJsonValue& v, const QString& expected) {
    QString actual;
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        actual = u"null"_s;
        break;
    case QJsonValue::Bool:
        actual = u"boolean `%1`"_s.arg(v.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON has one number type, so 5.0 is reported as integer `5` and 1.5 as floating point.
        // The bound stays below 2^63, about 9.22e18, so the cast cannot overflow; infinity and NaN
        // fail the test and take the other branch.
        if (std::floor(d) == d && std::fabs(d) < 9.2e18)
            actual = u"integer `%1`"_s.arg(static_cast<qint64>(d));
        else
            actual = u"floating point `%1`"_s.arg(d);
        break;
    }
    case QJsonValue::String:
        actual = u"string \"%1\""_s.arg(v.toString());
        break;
    case QJsonValue::Array:
        actual = u"sequence"_s;
        break;
    case QJsonValue::Object:
        actual = u"map"_s;
        break;
    }
    // The two-argument form of arg substitutes in one pass, so a "%2" inside the quoted value
    // stays as it is.
    return u"invalid type: %1, expected %2"_s.arg(actual, expected);
}

QString expectedName(Kind kind) {
    switch (kind) {
    case Kind::Text:
        return u"a string"_s;
    case Kind::Bool:
        return u"a boolean"_s;
    case Kind::Object:
        return u"a map"_s;
    case Kind::TextList:
        return u"a sequence"_s;
    }
    return {};
}

bool matches(const QJsonValue& v, Kind kind) {
    switch (kind) {
    case Kind::Text:
        return v.isString();
    case Kind::Bool:
        return v.isBool();
    case Kind::Object:
        return v.isObject();
    case Kind::TextList: {
        if (!v.isArray())
            return false;
        // An empty array passes; a single element that is not a string rejects the whole list.
        for (const QJsonValue& e : v.toArray())
            if (!e.isString())
                return false;
        return true;
    }
    }
    return false;
}

QString missingKey(const QString& command, const QString& key) {
    return u"command %1 missing required key %2"_s.arg(command, key);
}

QString invalid(const QString& command, const QString& key, const QString& reason) {
    return u"invalid args `%1` for command `%2`: %3"_s.arg(key, command, reason);
}

Result<std::optional<QString>> textField(const QJsonObject& o, const QString& field, bool required) {
    using R = Result<std::optional<QString>>;
    const auto it = o.constFind(field);
    // A required field holding null does not count as absent: it goes on to the type check and
    // fails as null, expected a string.
    if (it == o.constEnd() || (!required && it->isNull())) {
        if (required)
            return R::fail(u"missing field `%1`"_s.arg(field));
        return R::ok(std::nullopt);
    }
    if (!it->isString())
        return R::fail(typeMismatch(*it, u"a string"_s));
    return R::ok(it->toString());
}

} // namespace kelora::args
