#include "json_scan.h"

#include <QChar>

namespace kelora::json {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads four hex digits from `at`, most significant first, so "20ac" gives 0x20ac. `unit` is set
// only on success.
bool readUnit(std::string_view s, size_t at, char16_t& unit) {
    if (at + 4 > s.size())
        return false;
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const int h = hexValue(s[i]);
        if (h < 0)
            return false;
        value = value * 16 + h;
    }
    unit = char16_t(value);
    return true;
}

} // namespace

bool unescape(std::string_view body, std::string& out) {
    out.clear();
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == body.size())
            return false;
        switch (body[i]) {
        case '"':
        case '\\':
        case '/':
            out.push_back(body[i]);
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u': {
            char16_t unit = 0;
            if (!readUnit(body, i + 1, unit))
                return false;
            // Leaves i on the last hex digit, so that the loop's own increment moves on to the
            // next character.
            i += 4;
            if (QChar::isLowSurrogate(unit))
                return false;
            if (QChar::isHighSurrogate(unit)) {
                char16_t low = 0;
                if (i + 2 >= body.size() || body[i + 1] != '\\' || body[i + 2] != 'u' ||
                    !readUnit(body, i + 3, low) || !QChar::isLowSurrogate(low))
                    return false;
                i += 6;
                appendUtf8(out, QChar::surrogateToUcs4(unit, low));
            } else {
                appendUtf8(out, unit);
            }
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string_view trimmedToken(std::string_view token) {
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    return token;
}

bool isNumber(std::string_view s, bool& whole) {
    size_t i = 0;
    const size_t n = s.size();
    if (i < n && s[i] == '-')
        ++i;
    // A leading zero ends the whole part: in "012" the scan stops after the 0, and the final i ==
    // n test refuses the rest.
    if (i < n && s[i] == '0') {
        ++i;
    } else if (i < n && s[i] >= '1' && s[i] <= '9') {
        while (i < n && isDigit(s[i]))
            ++i;
    } else {
        return false;
    }
    whole = true;
    if (i < n && s[i] == '.') {
        // Marks where the fraction's digits start, so that "1." is refused for having none.
        const size_t digits = ++i;
        while (i < n && isDigit(s[i]))
            ++i;
        if (i == digits)
            return false;
        whole = false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        const size_t digits = i;
        while (i < n && isDigit(s[i]))
            ++i;
        if (i == digits)
            return false;
        whole = false;
    }
    return i == n;
}

bool stringBody(std::string_view token, std::string_view& body) {
    token = trimmedToken(token);
    // A lone quote is both first and last character; without the length test, size() - 2 would
    // wrap round.
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return false;
    body = token.substr(1, token.size() - 2);
    return true;
}

// The lead byte tells the length of the sequence and each following byte carries six bits: U+20AC
// becomes e2 82 ac.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

} // namespace kelora::json
