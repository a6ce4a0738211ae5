/*
 * Writes a QJsonValue as UTF-8 JSON, appending to one buffer that write creates. writeValue
 * recurses through arrays and objects, asks keyOrderFor how to order an object's members, and
 * leaves strings and keys to appendString. The same orders are passed down to every depth, so a
 * nested object is matched by its own keys, whatever its parent matched.
 */
#include "json_writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace kelora::json {

namespace {
// An order may list keys the object lacks, and those are left out: with the order id, name, url,
// an object holding url and id is written as id, url. One key outside the list rules that order
// out. The fallback relies on QJsonObject returning its keys sorted.
QStringList keyOrderFor(const QJsonObject& object, const KeyOrders& orders) {
    const QStringList keys = object.keys();
    for (const QStringList& order : orders) {
        bool all = true;
        for (const QString& k : keys)
            all = all && order.contains(k);
        if (all) {
            QStringList result;
            for (const QString& k : order)
                if (object.contains(k))
                    result.append(k);
            return result;
        }
    }
    return keys;
}

} // namespace

void appendString(QByteArray& out, const QString& s) {
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out.append(QByteArray("\\u00") +
                           QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0'));
            else
                out.append(c);
        }
    }
    out.append('"');
}

namespace {

void writeNumber(QByteArray& out, double d) {
    // Below 2^53 a whole double converts to qint64 exactly, so 3.0 is written as 3. Other finite
    // values get 17 significant digits, enough to read the same double back. JSON has no spelling
    // for NaN or infinity, hence null.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
        out.append(QByteArray::number(static_cast<qint64>(d)));
    else if (std::isfinite(d))
        out.append(QByteArray::number(d, 'g', 17));
    else
        out.append("null");
}

void writeValue(QByteArray& out, const QJsonValue& v, const KeyOrders& orders, bool pretty, int depth) {
    const auto newline = [&](int d) {
        if (pretty) {
            out.append('\n');
            out.append(QByteArray(d * 2, ' '));
        }
    };
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        break;
    case QJsonValue::Bool:
        out.append(v.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double:
        // Values held as integers skip the double, which would round large ones: 9007199254740993
        // would come out as 9007199254740992.
        if (v.toVariant().typeId() == QMetaType::LongLong)
            out.append(QByteArray::number(v.toInteger()));
        else
            writeNumber(out, v.toDouble());
        break;
    case QJsonValue::String:
        appendString(out, v.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        out.append('[');
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i)
                out.append(',');
            newline(depth + 1);
            writeValue(out, a.at(i), orders, pretty, depth + 1);
        }
        // The closing bracket gets its own line only after elements, so an empty array stays [] in
        // pretty output too.
        if (!a.isEmpty())
            newline(depth);
        out.append(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        out.append('{');
        bool first = true;
        for (const QString& k : keyOrderFor(o, orders)) {
            if (!first)
                out.append(',');
            first = false;
            newline(depth + 1);
            appendString(out, k);
            out.append(pretty ? ": " : ":");
            writeValue(out, o.value(k), orders, pretty, depth + 1);
        }
        if (!o.isEmpty())
            newline(depth);
        out.append('}');
        break;
    }
    }
}
} // namespace

QByteArray write(const QJsonValue& value, const KeyOrders& orders, bool pretty) {
    QByteArray out;
    writeValue(out, value, orders, pretty, 0);
    return out;
}

} // namespace kelora::json
