#include "command_args.h"

#include <QJsonArray>
#include <cmath>

namespace kelora::args {

QString typeMismatch(const QJsonValue& v, const QString& expected) {
    QString actual;
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        actual = QStringLiteral("null");
        break;
    case QJsonValue::Bool:
        actual = QStringLiteral("boolean `%1`").arg(v.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9.2e18)
            actual = QStringLiteral("integer `%1`").arg(static_cast<qint64>(d));
        else
            actual = QStringLiteral("floating point `%1`").arg(d);
        break;
    }
    case QJsonValue::String:
        actual = QStringLiteral("string \"%1\"").arg(v.toString());
        break;
    case QJsonValue::Array:
        actual = QStringLiteral("sequence");
        break;
    case QJsonValue::Object:
        actual = QStringLiteral("map");
        break;
    }
    return QStringLiteral("invalid type: %1, expected %2").arg(actual, expected);
}

QString expectedName(Kind kind) {
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("a string");
    case Kind::Bool:
        return QStringLiteral("a boolean");
    case Kind::Object:
        return QStringLiteral("a map");
    case Kind::TextList:
        return QStringLiteral("a sequence");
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
        for (const QJsonValue& e : v.toArray())
            if (!e.isString())
                return false;
        return true;
    }
    }
    return false;
}

QString missingKey(const QString& command, const QString& key) {
    return QStringLiteral("command %1 missing required key %2").arg(command, key);
}

QString invalid(const QString& command, const QString& key, const QString& reason) {
    return QStringLiteral("invalid args `%1` for command `%2`: %3").arg(key, command, reason);
}

Result<std::optional<QString>> textField(const QJsonObject& o, const QString& field, bool required) {
    using R = Result<std::optional<QString>>;
    const auto it = o.constFind(field);
    if (it == o.constEnd() || (!required && it->isNull())) {
        if (required)
            return R::fail(QStringLiteral("missing field `%1`").arg(field));
        return R::ok(std::nullopt);
    }
    if (!it->isString())
        return R::fail(typeMismatch(*it, QStringLiteral("a string")));
    return R::ok(it->toString());
}

} // namespace kelora::args
