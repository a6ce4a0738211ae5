/*
 * Appends JSON text and sort keys to a buffer the caller owns, from UTF-16 Qt values or from byte
 * strings that keep lone surrogates in three bytes. The value writer walks arrays and objects by
 * recursion and hands strings and numbers to helpers. The byte-string writer repeats the same
 * escape table, because both routes must give identical text for the same string. The sort keys
 * also come as a matching pair, and two converters lead between the text forms. No state is kept
 * between calls, so a larger text is built by calling these in turn on one buffer.
 */
#include "json_text.h"

#include "platform/json_scan.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <cmath>
#include <limits>

namespace kelora::catalog::jsontext {

namespace {
void appendUnitEscape(std::string& out, char16_t u) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(hex[(u >> shift) & 0xf]);
}

// 0x7f counts as plain, since JSON asks for escapes only below 0x20 and for the quote and
// backslash.
inline bool plain(char16_t u) {
    return u >= 0x20 && u < 0x80 && u != '"' && u != '\\';
}

void appendNumber(std::string& out, const QJsonValue& value) {
    // Whole numbers print without a fraction; integers parsed from JSON keep their exact value.
    constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
    // The smallest qint64 serves as the "not a whole number" answer: 3.0 gives 3, while 0.5 gives
    // notWhole and is printed as a double further down.
    const qint64 whole = value.toInteger(notWhole);
    const double d = value.toDouble();
    // The second test rescues a real -2^63, which equals the marker. Infinity and NaN have no JSON
    // form and end as null.
    if (whole != notWhole || d == double(notWhole))
        out += std::to_string(whole != notWhole ? whole : notWhole);
    else if (std::isfinite(d))
        out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest).toStdString();
    else
        out += "null";
}
} // namespace

void appendString(std::string& out, QStringView s) {
    out.push_back('"');
    const qsizetype n = s.size();
    const char16_t* units = s.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        // Runs of printable ASCII are copied in one go.
        qsizetype end = i;
        while (end < n && plain(units[end]))
            ++end;
        if (end > i) {
            const size_t at = out.size();
            out.resize(at + size_t(end - i));
            // Take the pointer after the resize, which may move the buffer.
            char* p = out.data() + at;
            for (; i < end; ++i)
                *p++ = char(units[i]);
            // The copy loop has moved i to the end, so reading units[i] now would run past the
            // view.
            if (i == n)
                break;
        }
        const char16_t u = units[i];
        // In the cases, continue goes to the for loop's ++i; only the default leaves the switch
        // for the tests below.
        switch (u) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (u < 0x20) {
            appendUnitEscape(out, u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            // Both halves become one four-byte character, D83D DE00 giving U+1F600, and the extra
            // ++i skips the low half.
            json::appendUtf8(out, QChar::surrogateToUcs4(u, s[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            appendUnitEscape(out, u); // a lone surrogate has no UTF-8 form
        } else {
            json::appendUtf8(out, u);
        }
    }
    out.push_back('"');
}

// Recurses once per nesting level. An undefined value is written as null, so a caller that wants
// nothing for an absent value must test for it first, as mapSection does with the category id.
void appendValue(std::string& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        appendNumber(out, value);
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array: {
        out.push_back('[');
        bool first = true;
        for (const QJsonValue& v : value.toArray()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendValue(out, v);
        }
        out.push_back(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        out.push_back('{');
        // QJsonObject iterates in key order, so the text does not depend on the order in which
        // members were inserted.
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it != o.begin())
                out.push_back(',');
            appendString(out, it.key());
            out.push_back(':');
            appendValue(out, it.value());
        }
        out.push_back('}');
        break;
    }
    }
}

// Surrogate pairs are deliberately not joined here, unlike in appendString. U+1F600 becomes ED A0
// BD ED B8 80 and sorts before U+FF21 (EF BC A1), as its UTF-16 units do; its UTF-8 form, starting
// with F0, would sort after it.
void appendSortKey(std::string& out, QStringView s) {
    for (const QChar c : s)
        json::appendUtf8(out, c.unicode());
}

} // namespace kelora::catalog::jsontext

namespace kelora::catalog::jsontext {

namespace {
// Lead byte of a surrogate kept in three bytes: ED A0..BF xx.
inline bool isWtf8Surrogate(const unsigned char* p, const unsigned char* end) {
    // The lead byte alone is not enough: ED 80..9F starts ordinary characters below U+D800. The
    // length test comes first so that p[1] is never read past the end.
    return p + 2 < end && p[0] == 0xed && (p[1] & 0xe0) == 0xa0;
}
// Joins 4, 6 and 6 payload bits: ED A0 80 gives 0xD800. Call it only after isWtf8Surrogate has
// accepted the position.
inline char16_t wtf8Unit(const unsigned char* p) {
    return char16_t(((p[0] & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f));
}
} // namespace

void appendUtf8String(std::string& out, std::string_view wtf8) {
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(wtf8.data());
    const auto* end = p + wtf8.size();
    while (p < end) {
        const auto* run = p;
        // Bytes from 0x80 up are already encoded and pass unchanged; 0xed ends the run because it
        // may begin a surrogate.
        while (p < end && *p >= 0x20 && *p != '"' && *p != '\\' && *p != 0xed)
            ++p;
        out.append(reinterpret_cast<const char*>(run), size_t(p - run));
        if (p == end)
            break;
        const unsigned char c = *p;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                appendUnitEscape(out, c);
            } else if (isWtf8Surrogate(p, end)) {
                appendUnitEscape(out, wtf8Unit(p));
                // All three bytes are used up, so continue skips the ++p after the switch.
                p += 3;
                continue;
            } else {
                // An ordinary character that starts with 0xed, such as ED 95 9C, gets only its
                // lead byte here; the next run copies the rest.
                out.push_back(char(c));
            }
        }
        ++p;
    }
    out.push_back('"');
}

// Joins proper pairs into four bytes, so a three-byte surrogate in the result always stands for a
// lone one. Nothing is escaped.
void appendWtf8(std::string& out, QStringView s) {
    const qsizetype n = s.size();
    const char16_t* units = s.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            out.push_back(char(u));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            json::appendUtf8(out, QChar::surrogateToUcs4(u, units[i + 1]));
            ++i;
        } else {
            json::appendUtf8(out, u);
        }
    }
}

QString fromWtf8(std::string_view wtf8) {
    // Without an 0xed byte there can be no surrogate, and one conversion does for the whole text.
    if (wtf8.find('\xed') == std::string_view::npos)
        return QString::fromUtf8(wtf8.data(), qsizetype(wtf8.size()));
    QString out;
    const auto* p = reinterpret_cast<const unsigned char*>(wtf8.data());
    const auto* end = p + wtf8.size();
    const auto* run = p;
    while (p < end) {
        // Stepping by single bytes is enough, since 0xed is never a continuation byte in UTF-8.
        // The text between surrogates is converted in pieces because fromUtf8 would put
        // replacement characters in place of the surrogate bytes.
        if (!isWtf8Surrogate(p, end)) {
            ++p;
            continue;
        }
        out += QString::fromUtf8(reinterpret_cast<const char*>(run), qsizetype(p - run));
        out += QChar(wtf8Unit(p));
        p += 3;
        run = p;
    }
    out += QString::fromUtf8(reinterpret_cast<const char*>(run), qsizetype(end - run));
    return out;
}

void appendSortKeyOfWtf8(std::string& out, std::string_view wtf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(wtf8.data());
    const auto* end = p + wtf8.size();
    while (p < end) {
        const auto* run = p;
        // Sequences of one to three bytes are the same in the sort key; only lead bytes from 0xf0
        // up need splitting.
        while (p < end && *p < 0xf0)
            ++p;
        out.append(reinterpret_cast<const char*>(run), size_t(p - run));
        if (p == end)
            break;
        // A code point above U+FFFF sorts as its two UTF-16 code units.
        if (p + 3 >= end) {
            // Fewer than four bytes are left, so they are copied as they stand instead of reading
            // past the end.
            out.append(reinterpret_cast<const char*>(p), size_t(end - p));
            break;
        }
        // F0 9F 98 80 gives 0x1F600, written below as D83D and DE00 in three bytes each, the same
        // six bytes appendSortKey makes.
        const char32_t c =
            char32_t(((p[0] & 0x07) << 18) | ((p[1] & 0x3f) << 12) | ((p[2] & 0x3f) << 6) | (p[3] & 0x3f));
        json::appendUtf8(out, QChar::highSurrogate(c));
        json::appendUtf8(out, QChar::lowSurrogate(c));
        p += 4;
    }
}

} // namespace kelora::catalog::jsontext
