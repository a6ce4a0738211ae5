#include "m3u.h"

#include "host/stream_headers.h"
#include "platform/async.h"
#include "platform/text_limits.h"
#include "transport.h"

#include <QCollator>
#include <QHash>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

using View = std::string_view;

// Length of the white-space character (as JavaScript's trim() knows them) that starts at p.
size_t spaceAt(const char* p, const char* end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    if (c < 0xC2)
        return 0;
    const auto at = [&](ptrdiff_t i) { return p + i < end ? static_cast<unsigned char>(p[i]) : 0u; };
    if (c == 0xC2)
        return at(1) == 0xA0 ? 2 : 0;
    if (c == 0xE1)
        return at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;
    if (c == 0xE2) {
        const unsigned b = at(1), d = at(2);
        if (b == 0x80 && ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF))
            return 3;
        return b == 0x81 && d == 0x9F ? 3 : 0;
    }
    if (c == 0xE3)
        return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;
    if (c == 0xEF)
        return at(1) == 0xBB && at(2) == 0xBF ? 3 : 0;
    return 0;
}

// Length of the white-space character that ends just before p, else 0.
size_t spaceBefore(const char* begin, const char* p) {
    const auto last = static_cast<unsigned char>(p[-1]);
    if (last < 0x80)
        return (last == ' ' || (last >= '\t' && last <= '\r')) ? 1 : 0;
    for (size_t n = 2; n <= 3; ++n)
        if (static_cast<size_t>(p - begin) >= n && spaceAt(p - n, p) == n)
            return n;
    return 0;
}

View trim(View v) {
    const char* b = v.data();
    const char* e = b + v.size();
    while (b < e) {
        const size_t n = spaceAt(b, e);
        if (!n)
            break;
        b += n;
    }
    while (e > b) {
        const size_t n = spaceBefore(b, e);
        if (!n)
            break;
        e -= n;
    }
    return View(b, static_cast<size_t>(e - b));
}

QString text(View v) {
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

bool isInfoLine(View line) {
    return line.starts_with("#EXTINF");
}

// name="value", else name='value', else empty.
View attribute(View line, View name) {
    for (const char quote : {'"', '\''}) {
        size_t from = 0;
        while (true) {
            const size_t at = line.find(name, from);
            if (at == View::npos)
                break;
            const size_t eq = at + name.size();
            if (eq + 1 < line.size() && line[eq] == '=' && line[eq + 1] == quote) {
                const size_t close = line.find(quote, eq + 2);
                if (close == View::npos)
                    break; // no later occurrence can close either
                return line.substr(eq + 2, close - eq - 2);
            }
            from = at + 1;
        }
    }
    return {};
}

bool hasScheme(View v) {
    if (v.empty() || !((v[0] >= 'a' && v[0] <= 'z') || (v[0] >= 'A' && v[0] <= 'Z')))
        return false;
    for (size_t i = 1; i < v.size(); ++i) {
        const char c = v[i];
        if (c == ':')
            return true;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.'))
            return false;
    }
    return false;
}

// RFC 3986 remove_dot_segments over one buffer. Each ".." cuts back over a segment that was copied
// once, so the work stays linear in the path's length however it nests.
QString removeDotSegments(QStringView in) {
    QString out;
    out.reserve(in.size());
    const auto popSegment = [&out] {
        const qsizetype slash = out.lastIndexOf(QLatin1Char('/'));
        out.truncate(slash < 0 ? 0 : slash);
    };
    qsizetype i = 0;
    const qsizetype n = in.size();
    while (i < n) {
        const QStringView rest = in.mid(i);
        if (rest.startsWith(u"../")) {
            i += 3;
        } else if (rest.startsWith(u"./")) {
            i += 2;
        } else if (rest.startsWith(u"/./")) {
            i += 2;
        } else if (rest == u"/.") {
            out.append(QLatin1Char('/'));
            break;
        } else if (rest.startsWith(u"/../")) {
            i += 3;
            popSegment();
        } else if (rest == u"/..") {
            popSegment();
            out.append(QLatin1Char('/'));
            break;
        } else if (rest == u"." || rest == u"..") {
            break;
        } else {
            qsizetype end = in.indexOf(QLatin1Char('/'), i + 1);
            if (end < 0)
                end = n;
            out.append(in.mid(i, end - i));
            i = end;
        }
    }
    return out;
}

// Absolute URLs without dot segments or blanks, by far the common case, are already their own
// resolution and need neither the URL parser nor a copy.
bool isPlainAbsolute(View line) {
    if (!hasScheme(line))
        return false;
    // One pass up to the query: every entry's URL comes through here.
    static constexpr std::array<unsigned char, 256> marks = [] {
        std::array<unsigned char, 256> t{};
        for (const char c : {'?', '#'})
            t[static_cast<unsigned char>(c)] = 1; // the path ends
        for (const char c : {' ', '\t', '\\'})
            t[static_cast<unsigned char>(c)] = 2; // not plain
        t[static_cast<unsigned char>('.')] = 3;   // plain unless after a slash
        return t;
    }();
    const char* s = line.data();
    for (size_t i = 0; i < line.size(); ++i) {
        switch (marks[static_cast<unsigned char>(s[i])]) {
        case 0:
            continue;
        case 1:
            return true;
        case 2:
            return false;
        default:
            if (i > 0 && s[i - 1] == '/')
                return false;
        }
    }
    return true;
}

// The normal form of an absolute URL (dot segments removed); nullopt when the line is a relative
// reference. Empty text when the normal form is not a URL at all (as for "http:/.//h/a").
std::optional<QString> normalAbsolute(View line) {
    if (!hasScheme(line))
        return std::nullopt;
    if (isPlainAbsolute(line))
        return text(line);
    const QString raw = text(line);
    const QUrl ref(raw);
    if (!ref.isValid())
        return raw;
    if (ref.isRelative())
        return std::nullopt;
    QUrl normal = ref;
    normal.setPath(removeDotSegments(ref.path(QUrl::FullyEncoded)), QUrl::TolerantMode);
    return normal.isValid() ? normal.toString(QUrl::FullyEncoded) : QString();
}

// Resolves entry URLs against the playlist URL.
class UrlResolver {
public:
    explicit UrlResolver(const QString& playlistUrl) : m_base(playlistUrl) {
        m_baseUsable = m_base.isValid() && !m_base.isRelative();
    }

    QString resolve(View line) const {
        if (auto absolute = normalAbsolute(line))
            return std::move(*absolute);
        const QString raw = text(line);
        const QUrl ref(raw);
        if (!ref.isValid() || !m_baseUsable)
            return raw;
        const QUrl resolved = m_base.resolved(ref);
        return resolved.isValid() ? resolved.toString(QUrl::FullyEncoded) : raw;
    }

private:
    QUrl m_base;
    bool m_baseUsable = false;
};

} // namespace

QString m3uAttribute(QStringView line, QStringView name) {
    const QByteArray l = line.toUtf8();
    const QByteArray n = name.toUtf8();
    return text(attribute(View(l.constData(), l.size()), View(n.constData(), n.size())));
}

namespace {

bool equalsLower(View name, View lower) {
    if (name.size() != lower.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

bool startsWithLower(View line, View lower) {
    return line.size() >= lower.size() && equalsLower(line.substr(0, lower.size()), lower);
}

enum Field {
    Group,
    Logo,
    Id,
    Shift,
    Catchup,
    CatchupType,
    CatchupDays,
    CatchupSource,
    GuideUrl,
    XGuideUrl,
    FieldCount
};
constexpr View fieldNames[FieldCount] = {"group-title", "tvg-logo",     "tvg-id",       "tvg-shift",
                                         "catchup",     "catchup-type", "catchup-days", "catchup-source",
                                         "url-tvg",     "x-tvg-url"};

// The attributes of an information (or header) line and the title after the comma that ends
// them; a comma inside a quoted value does not. A double-quoted value of a name wins over a
// single-quoted one, which wins over an unquoted one; among equals the first counts.
struct InfoLine {
    View values[FieldCount];
    View name;
    bool hasComma = false;
};

// Only the lengths and first letters of the names read are compared whole.
int fieldOf(View name) {
    if (name.size() < 6)
        return -1;
    char first = name[0];
    if (first >= 'A' && first <= 'Z')
        first = static_cast<char>(first - 'A' + 'a');
    const auto is = [&name](Field f) { return equalsLower(name, fieldNames[f]) ? int(f) : -1; };
    switch (name.size()) {
    case 6:
        return first == 't' ? is(Id) : -1;
    case 7:
        return first == 'c' ? is(Catchup) : first == 'u' ? is(GuideUrl) : -1;
    case 8:
        return first == 't' ? is(Logo) : -1;
    case 9:
        return first == 't' ? is(Shift) : first == 'x' ? is(XGuideUrl) : -1;
    case 11:
        return first == 'g' ? is(Group) : -1;
    case 12:
        return first != 'c' ? -1 : is(CatchupType) >= 0 ? int(CatchupType) : is(CatchupDays);
    case 14:
        return first == 'c' ? is(CatchupSource) : -1;
    default:
        return -1;
    }
}

// Characters that end an attribute's name (1) or an unquoted value (2).
constexpr std::array<unsigned char, 256> stops = [] {
    std::array<unsigned char, 256> t{};
    t[static_cast<unsigned char>('=')] = 1;
    for (const char c : {',', ' ', '\t'})
        t[static_cast<unsigned char>(c)] = 3;
    return t;
}();

static_assert(std::endian::native == std::endian::little, "byte order of the word-at-a-time scan");

// Bytes of `word` equal to `c` have their top bit set; exact for the lowest such byte.
inline uint64_t bytesEqual(uint64_t word, unsigned char c) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    const uint64_t x = word ^ (ones * c);
    return (x - ones) & ~x & (ones << 7);
}

// The end of an attribute name that starts at i: the first '=', ',', blank or tab, eight bytes at
// a time (names are what most of an information line's attribute list is made of).
size_t nameEnd(const char* s, size_t i, size_t n) {
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        const uint64_t hit =
            bytesEqual(w, '=') | bytesEqual(w, ',') | bytesEqual(w, ' ') | bytesEqual(w, '\t');
        if (hit)
            return i + static_cast<size_t>(__builtin_ctzll(hit) >> 3);
    }
    while (i < n && !stops[static_cast<unsigned char>(s[i])])
        ++i;
    return i;
}

InfoLine readInfo(View line, size_t from) {
    InfoLine out;
    int rank[FieldCount] = {};
    const size_t n = line.size();
    const char* s = line.data();
    const auto at = [s](size_t i) { return static_cast<unsigned char>(s[i]); };
    size_t i = from;
    while (true) {
        while (i < n && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= n)
            return out;
        if (s[i] == ',') {
            out.name = trim(View(s + i + 1, n - i - 1));
            out.hasComma = true;
            return out;
        }
        const size_t nameStart = i;
        i = nameEnd(s, i, n);
        if (i >= n || s[i] != '=')
            continue;
        const View name(s + nameStart, i - nameStart);
        ++i;
        View value;
        int r = 1;
        if (i < n && (s[i] == '"' || s[i] == '\'')) {
            const char quote = s[i];
            const void* close = std::memchr(s + i + 1, quote, n - i - 1);
            if (!close) {
                // An unclosed quote: the title is what follows the line's last comma.
                const size_t comma = line.rfind(',');
                out.hasComma = comma != View::npos && comma > nameStart;
                if (out.hasComma)
                    out.name = trim(line.substr(comma + 1));
                return out;
            }
            const size_t end = static_cast<size_t>(static_cast<const char*>(close) - s);
            value = View(s + i + 1, end - i - 1);
            r = quote == '"' ? 3 : 2;
            i = end + 1;
        } else {
            const size_t valueStart = i;
            while (i < n && !(stops[at(i)] & 2))
                ++i;
            value = View(s + valueStart, i - valueStart);
        }
        const int k = fieldOf(name);
        if (k >= 0 && rank[k] < r) {
            rank[k] = r;
            out.values[k] = value;
        }
    }
}

// Where the attributes of "#EXTINF:-1 a=b,..." begin: after the duration.
size_t afterDuration(View line) {
    size_t i = 7; // "#EXTINF"
    if (i < line.size() && line[i] == ':')
        ++i;
    while (i < line.size() && line[i] == ' ')
        ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',')
        ++i;
    return i;
}

// What the scan keeps of one entry; the texts are made from it afterwards.
struct RawEntry {
    View name; // without the "Unknown" default
    View url;
    QString normalUrl; // the URL already normalised by the scan, else null
    View logo;
    View id;
    int category; // index into the part's categories, later into the merged ones
    bool hasComma;
    int extras; // index into the part's extras, -1 without any
};

// Rarely present, so kept apart: catch-up and guide shift attributes, and the headers the entry
// asks for.
struct RawExtras {
    View shift, catchup, catchupDays, catchupSource;
    View userAgent, referrer, origin; // #EXTVLCOPT lines
    StreamHeaders urlHeaders;         // the URL's own suffix
};

struct RawCategory {
    View name;
    int count = 0;
};

// One stretch of the playlist that starts at an information line (or at the start of the file).
// Every information line is reached by the walk and ends any look-ahead before it, so stretches
// cut at information lines parse exactly like the whole file.
struct Part {
    const char* begin;
    const char* end;
    std::vector<RawEntry> raw;
    std::vector<RawCategory> categories;
    std::vector<RawExtras> extras;
    bool countOnly = false; // entries are counted, not kept
    size_t counted = 0;
};

View nextLine(const char*& at, const char* end) {
    const char* nl = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    const char* stop = nl ? nl : end;
    const View line = trim(View(at, static_cast<size_t>(stop - at)));
    at = nl ? nl + 1 : end;
    return line;
}

void scanPart(Part& part) {
    // Category names point into the playlist bytes, which outlive the map.
    std::unordered_map<View, int> index;
    if (!part.countOnly)
        part.raw.reserve(static_cast<size_t>(part.end - part.begin) / 160 + 16);
    const char* p = part.begin;
    const char* const end = part.end;
    while (p < end) {
        const View info = nextLine(p, end);
        if (!isInfoLine(info))
            continue;
        // Look ahead past blank lines and other directives; every line passed over is one the walk
        // would ignore, so the walk goes on where the look-ahead stopped.
        View url, extGroup, userAgent, referrer, origin;
        const char* q = p;
        while (q < end) {
            const char* lineStart = q;
            const View line = nextLine(q, end);
            if (line.empty())
                continue;
            if (line[0] == '#' && !isInfoLine(line)) {
                if (line.starts_with("#EXTGRP:")) {
                    if (extGroup.empty())
                        extGroup = trim(line.substr(8));
                } else if (line.starts_with("#EXTVLCOPT:")) {
                    const View opt = trim(line.substr(11));
                    if (startsWithLower(opt, "http-user-agent="))
                        userAgent = trim(opt.substr(16));
                    else if (startsWithLower(opt, "http-referrer="))
                        referrer = trim(opt.substr(14));
                    else if (startsWithLower(opt, "http-referer="))
                        referrer = trim(opt.substr(13));
                    else if (startsWithLower(opt, "http-origin="))
                        origin = trim(opt.substr(12));
                }
                continue;
            }
            if (isInfoLine(line)) {
                q = lineStart;
                break;
            }
            url = line;
            break;
        }
        p = q;
        if (url.empty())
            continue;
        // A header suffix is no part of the address; one that holds anything else is.
        StreamHeaders urlHeaders;
        if (const size_t pipe = url.find('|'); pipe != View::npos) {
            SplitStreamUrl split = splitStreamUrl(text(url));
            if (!split.headers.isEmpty()) {
                urlHeaders = std::move(split.headers);
                url = trim(url.substr(0, pipe));
                if (url.empty())
                    continue;
            }
        }
        // An entry whose URL has no normal form is dropped here, so that counts and entries agree.
        QString normalUrl;
        if (!isPlainAbsolute(url)) {
            if (auto absolute = normalAbsolute(url)) {
                if (absolute->isEmpty())
                    continue;
                normalUrl = std::move(*absolute);
            }
        }

        const InfoLine fields = readInfo(info, afterDuration(info));
        View group = fields.values[Group];
        if (group.empty())
            group = extGroup;
        if (group.empty())
            group = View("Uncategorized");
        auto [it, inserted] = index.try_emplace(group, static_cast<int>(part.categories.size()));
        if (inserted)
            part.categories.push_back({group, 0});
        ++part.categories[static_cast<size_t>(it->second)].count;
        if (part.countOnly) {
            ++part.counted;
            continue;
        }
        const View* v = fields.values;
        int extras = -1;
        const View catchup = v[Catchup].empty() ? v[CatchupType] : v[Catchup];
        if (!v[Shift].empty() || !catchup.empty() || !v[CatchupSource].empty() || !userAgent.empty() ||
            !referrer.empty() || !origin.empty() || !urlHeaders.isEmpty()) {
            extras = static_cast<int>(part.extras.size());
            part.extras.push_back({v[Shift], catchup, v[CatchupDays], v[CatchupSource], userAgent, referrer,
                                   origin, std::move(urlHeaders)});
        }
        part.raw.push_back(
            {fields.name, url, std::move(normalUrl), v[Logo], v[Id], it->second, fields.hasComma, extras});
    }
}

// Cuts [begin, end) into up to `count` parts at lines that start with "#EXTINF".
std::vector<Part> cutParts(const char* begin, const char* end, int count) {
    std::vector<Part> parts;
    const char* from = begin;
    const size_t size = static_cast<size_t>(end - begin);
    for (int k = 1; k < count; ++k) {
        const char* target = begin + size * static_cast<size_t>(k) / static_cast<size_t>(count);
        if (target <= from)
            continue;
        const void* hit = memmem(target, static_cast<size_t>(end - target), "\n#EXTINF", 8);
        if (!hit)
            break;
        const char* cut = static_cast<const char*>(hit) + 1;
        parts.push_back({from, cut, {}, {}, {}});
        from = cut;
    }
    parts.push_back({from, end, {}, {}, {}});
    return parts;
}

void buildEntries(const Part& part, const QList<QString>& names, const UrlResolver& resolver, M3uEntry* out,
                  int firstId) {
    const QString unknown = u"Unknown"_s;
    for (size_t i = 0; i < part.raw.size(); ++i) {
        const RawEntry& r = part.raw[i];
        M3uEntry& e = out[i];
        e.stream_id = firstId + static_cast<int>(i);
        e.name = r.hasComma ? cutText(text(r.name), maxNameLength) : unknown;
        e.url = r.normalUrl.isNull() ? resolver.resolve(r.url) : r.normalUrl;
        e.category_name = names.at(r.category);
        e.stream_icon = text(r.logo);
        e.epg_channel_id = text(r.id);
        if (r.extras < 0)
            continue;
        const RawExtras& x = part.extras[static_cast<size_t>(r.extras)];
        M3uEntryOptions o;
        if (!x.shift.empty()) {
            const double hours =
                QByteArray(x.shift.data(), static_cast<qsizetype>(x.shift.size())).toDouble();
            o.tvg_shift = std::isfinite(hours) ? std::clamp(hours, -24.0, 24.0) : 0;
        }
        if (!x.catchup.empty() || !x.catchupSource.empty()) {
            o.catchup = x.catchup.empty() ? u"default"_s : text(x.catchup).toLower();
            // Without a depth the archive is taken to reach as far back as the guide is kept.
            o.catchup_days = x.catchupDays.empty()
                                 ? 7
                                 : std::clamp(QByteArray(x.catchupDays.data(),
                                                         static_cast<qsizetype>(x.catchupDays.size()))
                                                  .toInt(),
                                              0, 365);
            o.catchup_source = text(x.catchupSource);
        }
        const std::pair<View, const char*> headerOptions[] = {
            {x.userAgent, "User-Agent"}, {x.referrer, "Referer"}, {x.origin, "Origin"}};
        for (const auto& [value, name] : headerOptions) {
            const QString v = text(value);
            if (!v.isEmpty() && isSafeHeaderValue(v))
                o.headers.append({QString::fromLatin1(name), v});
        }
        for (const auto& header : x.urlHeaders) {
            const auto same = std::find_if(o.headers.begin(), o.headers.end(),
                                           [&](const auto& h) { return h.first == header.first; });
            if (same != o.headers.end())
                same->second = header.second;
            else
                o.headers.append(header);
        }
        if (!(o == M3uEntryOptions()))
            e.extras = std::make_shared<const M3uEntryOptions>(std::move(o));
    }
}

// The guide address a playlist's header line names ("#EXTM3U url-tvg=..." or x-tvg-url, maybe a
// comma-separated list): the first one.
QString headerGuideUrl(const QByteArray& bytes) {
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        const View line = nextLine(p, end);
        if (line.empty())
            continue;
        if (!line.starts_with("#EXTM3U"))
            return {};
        const InfoLine header = readInfo(line, 7);
        const View list =
            header.values[GuideUrl].empty() ? header.values[XGuideUrl] : header.values[GuideUrl];
        for (const QString& url : text(list).split(QLatin1Char(','))) {
            const QString trimmed = url.trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
        return {};
    }
    return {};
}

} // namespace

namespace {

// The scan of a whole playlist: the parts with their raw entries, and the categories merged over
// the parts (raw entries point at the merged ones).
struct Scan {
    std::vector<Part> parts;
    std::vector<int> counts;
    QList<QString> names;
    size_t entries = 0;
};

// Big playlists are scanned (and later turned into entries) in parallel parts.
int partsFor(const QByteArray& bytes) {
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    return bytes.size() >= 4 * 1024 * 1024 ? threads : 1;
}

Scan scanAll(const QByteArray& bytes, int partCount, bool countOnly = false) {
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    Scan scan;
    scan.parts = cutParts(begin, end, partCount);
    for (Part& part : scan.parts)
        part.countOnly = countOnly;
    parallelFor(scan.parts.size(), [&scan](size_t i) { scanPart(scan.parts[i]); });

    std::unordered_map<View, int> merged;
    // Different bytes can read as the same name (invalid UTF-8 becomes U+FFFD): one category each.
    QHash<QString, int> byName;
    for (Part& part : scan.parts) {
        std::vector<int> remap(part.categories.size());
        for (size_t c = 0; c < part.categories.size(); ++c) {
            auto [it, inserted] = merged.try_emplace(part.categories[c].name, 0);
            if (inserted) {
                const QString name = cutText(text(part.categories[c].name), maxNameLength);
                const auto known = byName.constFind(name);
                if (known != byName.cend()) {
                    it->second = *known;
                } else {
                    it->second = static_cast<int>(scan.counts.size());
                    byName.insert(name, it->second);
                    scan.counts.push_back(0);
                    scan.names.append(name);
                }
            }
            scan.counts[static_cast<size_t>(it->second)] += part.categories[c].count;
            remap[c] = it->second;
        }
        for (RawEntry& r : part.raw)
            r.category = remap[static_cast<size_t>(r.category)];
        scan.entries += part.countOnly ? part.counted : part.raw.size();
    }
    return scan;
}

} // namespace

M3uParseResult parseM3u(const QByteArray& bytes, const QString& playlistUrl) {
    return parseM3uInParts(bytes, playlistUrl, partsFor(bytes));
}

M3uParseResult parseM3uInParts(const QByteArray& bytes, const QString& playlistUrl, int parts) {
    Scan scan = scanAll(bytes, std::max(parts, 1));
    M3uParseResult result;
    std::vector<size_t> offsets;
    size_t total = 0;
    for (const Part& part : scan.parts) {
        offsets.push_back(total);
        total += part.raw.size();
    }
    result.guideUrl = headerGuideUrl(bytes);
    result.entries.resize(static_cast<qsizetype>(total));
    M3uEntry* out = result.entries.data();
    parallelFor(scan.parts.size(), [&](size_t i) {
        const UrlResolver resolver(playlistUrl);
        buildEntries(scan.parts[i], scan.names, resolver, out + offsets[i], static_cast<int>(offsets[i]) + 1);
    });

    std::vector<int> order(scan.counts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    QCollator collator;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return collator.compare(scan.names.at(a), scan.names.at(b)) < 0; });
    result.categories.reserve(static_cast<qsizetype>(order.size()));
    for (const int i : order)
        result.categories.append({scan.names.at(i), scan.counts[static_cast<size_t>(i)]});
    return result;
}

M3uProbeResult m3uCount(const QByteArray& bytes) {
    const Scan scan = scanAll(bytes, partsFor(bytes), true);
    M3uProbeResult probe;
    probe.channels = static_cast<int>(scan.entries);
    if (!scan.names.isEmpty())
        probe.categories = static_cast<int>(scan.names.size());
    probe.guideUrl = headerGuideUrl(bytes);
    return probe;
}

CatalogSection m3uCatalogSection(const M3uParseResult& parsed) {
    CatalogSection section;
    for (const M3uCategory& c : parsed.categories) {
        QJsonObject category;
        category.insert(QLatin1String("category_id"), c.category_name);
        category.insert(QLatin1String("category_name"), c.category_name);
        section.categories.append(category);
    }
    const QString live = u"live"_s;
    for (const M3uEntry& e : parsed.entries) {
        QJsonObject item;
        item.insert(QLatin1String("num"), e.stream_id);
        item.insert(QLatin1String("name"), e.name);
        item.insert(QLatin1String("stream_type"), live);
        item.insert(QLatin1String("stream_id"), e.stream_id);
        if (!e.stream_icon.isEmpty())
            item.insert(QLatin1String("stream_icon"), e.stream_icon);
        if (!e.epg_channel_id.isEmpty())
            item.insert(QLatin1String("epg_channel_id"), e.epg_channel_id);
        item.insert(QLatin1String("category_id"), e.category_name.isEmpty() ? u"0"_s : e.category_name);
        const M3uEntryOptions& o = e.options();
        item.insert(QLatin1String("url"), joinStreamUrl(e.url, o.headers));
        if (o.tvg_shift != 0)
            item.insert(QLatin1String("tvg_shift"), o.tvg_shift);
        if (!o.catchup.isNull()) {
            item.insert(QLatin1String("catchup"), o.catchup);
            item.insert(QLatin1String("catchup_source"), o.catchup_source);
            item.insert(QLatin1String("tv_archive"), o.catchup_days > 0 ? 1 : 0);
            item.insert(QLatin1String("tv_archive_duration"), o.catchup_days);
        }
        section.streams.append(item);
    }
    return section;
}

QCoro::Task<Result<QByteArray>> fetchM3uText(QString url, int timeoutMs) {
    using R = Result<QByteArray>;
    ClientOutcome out = co_await sendWithClient(url, {}, timeoutMs);
    if (!out.ok)
        co_return R::fail(out.timedOut ? m3u_text::timedOut : m3u_text::unreachable);
    if (out.reply.status < 200 || out.reply.status > 299)
        co_return R::fail(m3u_text::httpStatus.arg(out.reply.status));
    co_return R::ok(std::move(out.reply.body));
}

namespace {
QCoro::Task<Result<M3uParseResult>> downloadAndParse(QString url) {
    const auto bytes = co_await fetchM3uText(url);
    if (!bytes)
        co_return Result<M3uParseResult>::fail(bytes.error());
    M3uParseResult parsed = co_await offThread([body = bytes.value(), url] { return parseM3u(body, url); });
    if (parsed.entries.isEmpty())
        co_return Result<M3uParseResult>::fail(m3u_text::noChannels);
    co_return Result<M3uParseResult>::ok(std::move(parsed));
}
} // namespace

QCoro::Task<Result<ProviderCatalog>> m3uFetchCatalog(QString url, ProgressFn progress) {
    const auto report = [&progress](const char* step, int value) {
        if (progress)
            progress(QString::fromLatin1(step), value);
    };
    report("categories", 0);
    auto parsed = co_await downloadAndParse(url);
    if (!parsed)
        co_return Result<ProviderCatalog>::fail(parsed.error());
    report("categories", 1);
    report("live", 0);
    const M3uParseResult result = std::move(parsed).value();
    ProviderCatalog catalog;
    catalog.guideUrl = result.guideUrl;
    auto build = [result] { return m3uCatalogSection(result); };
    catalog.live = co_await offThread(std::move(build));
    report("live", 1);
    report("done", 1);
    co_return Result<ProviderCatalog>::ok(std::move(catalog));
}

QCoro::Task<Result<M3uProbeResult>> m3uProbe(QString url) {
    const auto bytes = co_await fetchM3uText(url);
    if (!bytes)
        co_return Result<M3uProbeResult>::fail(bytes.error());
    const QByteArray body = bytes.value();
    auto work = [body] { return m3uCount(body); };
    const M3uProbeResult probe = co_await offThread(std::move(work));
    if (probe.channels == 0)
        co_return Result<M3uProbeResult>::fail(m3u_text::noChannels);
    co_return Result<M3uProbeResult>::ok(probe);
}

} // namespace kelora
