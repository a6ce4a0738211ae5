/*
 * Finds a provider's XMLTV guide address, downloads the guide and turns it into programme lists
 * with expat. The parser callbacks fill a Collector, which keeps programmes overlapping a time
 * window and, when given, a set of channels. parseXmltv takes a complete document and may split a
 * large one over threads, while XmltvReader takes blocks as they arrive, with take() called in
 * between for the finished programmes. fetchGuide joins the two ends: inside the desktop host the
 * reply streams into a GuideRead on a worker thread, elsewhere the body is downloaded first and
 * then pushed through a GuideRead. Times are Unix seconds, and a window runs from now to a
 * horizon.
 */
#include "xmltv.h"

#include "guide_feed.h"
#include "host/http_client.h"
#include "host/native_fetch.h"
#include "platform/app_options.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "platform/text_limits.h"
#include "programme_filter.h"
#include "transport.h"

#include <QThread>
#include <QUrl>
#include <climits>
#include <cstring>

using namespace Qt::StringLiterals;
// The library is built with DTD support; this exposes its entity-expansion limits.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>
#include <optional>
#include <vector>

namespace kelora {

// Times are written as doubles, JSON's number type, which hold whole seconds exactly up to 2^53.
// An empty description or icon is left out, and fromJson reads the missing key back as an empty
// string.
QJsonObject Programme::toJson() const {
    QJsonObject o;
    o.insert(QLatin1String("channel_id"), channel_id);
    o.insert(QLatin1String("start"), static_cast<double>(start));
    o.insert(QLatin1String("stop"), static_cast<double>(stop));
    o.insert(QLatin1String("title"), title);
    if (!description.isEmpty())
        o.insert(QLatin1String("description"), description);
    if (!icon.isEmpty())
        o.insert(QLatin1String("icon"), icon);
    return o;
}

// Checks nothing: a missing key or one of another type becomes an empty string or 0, so a damaged
// entry still yields a Programme.
Programme Programme::fromJson(const QJsonObject& o) {
    Programme p;
    p.channel_id = o.value(QLatin1String("channel_id")).toString();
    p.start = static_cast<qint64>(o.value(QLatin1String("start")).toDouble());
    p.stop = static_cast<qint64>(o.value(QLatin1String("stop")).toDouble());
    p.title = o.value(QLatin1String("title")).toString();
    p.description = o.value(QLatin1String("description")).toString();
    p.icon = o.value(QLatin1String("icon")).toString();
    return p;
}

QJsonArray programmesToJson(const QList<Programme>& programmes) {
    QJsonArray out;
    for (const Programme& p : programmes)
        out.append(p.toJson());
    return out;
}

// The first address that applies wins: the user's own, then the one an M3U playlist names, then
// one built from an Xtream account. None when the provider is not Xtream or lacks a username or
// password.
std::optional<QString> guideUrlOf(const ProviderRecord& provider) {
    const QString own = provider.epg_url.trimmed();
    if (!own.isEmpty())
        return own;
    // Offered only when the user gave none.
    if (provider.isM3u() && !provider.playlist_epg_url.trimmed().isEmpty())
        return provider.playlist_epg_url.trimmed();
    if (!provider.isXtream() || provider.username.isEmpty() || provider.password.isEmpty())
        return std::nullopt;
    QString base = withoutTrailingSlashes(provider.url.trimmed());
    if (!base.startsWith(QLatin1String("http:")) && !base.startsWith(QLatin1String("https:")))
        base.prepend(QLatin1String("https://"));
    const qsizetype sep = base.indexOf(QLatin1String("://"));
    if (sep >= 0) {
        // The search starts behind "://", otherwise the scheme's own slashes would be found and
        // the host cut off.
        const qsizetype slash = base.indexOf(QLatin1Char('/'), sep + 3);
        if (slash >= 0)
            base.truncate(slash);
    }
    // Both values are percent-encoded, so an "&" or "=" in a password cannot split the query.
    return base + u"/xmltv.php?username="_s + encodeUriComponent(provider.username) + u"&password="_s +
           encodeUriComponent(provider.password);
}

// True when the guide address in use is the one the playlist names and its host differs from the
// playlist's. A different address entered by the user makes guideUrlOf return that one, and the
// answer is then false.
bool guideIsPlaylistsWord(const ProviderRecord& provider) {
    const QString named = provider.playlist_epg_url.trimmed();
    if (!provider.isM3u() || named.isEmpty() || guideUrlOf(provider) != named)
        return false;
    // The playlist's own host is one the user chose.
    return QUrl(named).host().compare(QUrl(provider.url.trimmed()).host(), Qt::CaseInsensitive) != 0;
}

namespace {

// A fixed ASCII set, so the result does not depend on the locale and bytes above 127, negative
// where char is signed, are simply not blank.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimAscii(std::string_view v) {
    while (!v.empty() && isBlank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && isBlank(v.back()))
        v.remove_suffix(1);
    return v;
}

// Checks neither range nor characters: the caller must have established that v holds digits from
// at to at + n - 1.
int digits(std::string_view v, size_t at, size_t n) {
    int value = 0;
    for (size_t i = at; i < at + n; ++i)
        value = value * 10 + (v[i] - '0');
    return value;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // An era is 400 years, 146097 days. Subtracting 399 first makes the division round down for
    // negative years, which keeps yoe within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // The month term gives the days before a month counted from March: 0 for March, 155 / 5 = 31
    // for April, 308 / 5 = 61 for May.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 1 March of year 0 to 1970-01-01, so that day itself comes
    // out as 0.
    return era * 146097 + doe - 719468;
}

// The month must be 1 to 12, as it indexes the table. Century years are leap only when divisible
// by 400: 2000 is, 1900 is not.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Offsets of the zone names guides write instead of a numeric offset. IST is taken as India's,
// which is what guides using it mean far more often than Ireland's or Israel's.
std::optional<int> zoneNameMinutes(std::string_view zone) {
    struct Zone {
        const char* name;
        int minutes;
    };
    static constexpr Zone zones[] = {
        {"UTC", 0},    {"GMT", 0},    {"Z", 0},      {"BST", 60},   {"IST", 330},  {"CET", 60},
        {"CEST", 120}, {"EET", 120},  {"EEST", 180}, {"WET", 0},    {"WEST", 60},  {"MSK", 180},
        {"EST", -300}, {"EDT", -240}, {"CST", -360}, {"CDT", -300}, {"MST", -420}, {"MDT", -360},
        {"PST", -480}, {"PDT", -420}, {"AEST", 600}, {"AEDT", 660}, {"JST", 540},
    };
    for (const Zone& z : zones) {
        const std::string_view name(z.name);
        if (name.size() != zone.size())
            continue;
        bool same = true;
        // Clearing bit 0x20 turns ASCII lower case into upper case, so "cest" matches "CEST".
        // Names in the table must therefore be upper case.
        for (size_t i = 0; i < name.size() && same; ++i)
            same = (zone[i] & ~0x20) == name[i];
        if (same)
            return z.minutes;
    }
    return std::nullopt;
}

// "+hhmm", "-hh:mm" or "+hh" in minutes.
std::optional<int> numericZoneMinutes(std::string_view zone) {
    if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-'))
        return std::nullopt;
    char d[4];
    size_t n = 0;
    for (size_t i = 1; i < zone.size(); ++i) {
        // A colon is accepted only right after the two hour digits: "+05:30" gives the digits 0530
        // and so 330 minutes, while "+5:30" is refused.
        if (zone[i] == ':' && i == 3)
            continue;
        // The n == 4 test comes before the store below and keeps a fifth digit from running past
        // the array.
        if (zone[i] < '0' || zone[i] > '9' || n == 4)
            return std::nullopt;
        d[n++] = zone[i];
    }
    // One or three digits are ambiguous, as in "+530", and are refused instead of guessed at.
    if (n != 2 && n != 4)
        return std::nullopt;
    const int oh = (d[0] - '0') * 10 + (d[1] - '0');
    const int om = n == 4 ? (d[2] - '0') * 10 + (d[3] - '0') : 0;
    if (oh > 23 || om > 59)
        return std::nullopt;
    // The sign covers hours and minutes together: "-0330" is -(3 * 60 + 30) = -210.
    return (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
}

} // namespace

// Reads a run of 8, 10, 12 or 14 digits (date, then optional hour, minute and second) followed by
// an optional zone. Absent time fields are 0 and an absent zone means UTC. Any other digit count
// or an impossible date gives none.
std::optional<qint64> parseXmltvTime(std::string_view text) {
    const std::string_view t = trimAscii(text);
    size_t n = 0;
    while (n < t.size() && t[n] >= '0' && t[n] <= '9')
        ++n;
    if (n != 14 && n != 12 && n != 10 && n != 8)
        return std::nullopt;
    const int year = digits(t, 0, 4), month = digits(t, 4, 2), day = digits(t, 6, 2);
    const int hour = n >= 10 ? digits(t, 8, 2) : 0;
    const int minute = n >= 12 ? digits(t, 10, 2) : 0;
    const int second = n >= 14 ? digits(t, 12, 2) : 0;
    // The month is tested before daysInMonth is called, because that function uses it as an array
    // index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    qint64 offset = 0;
    const std::string_view zone = trimAscii(t.substr(n));
    if (!zone.empty()) {
        std::optional<int> minutes = numericZoneMinutes(zone);
        if (!minutes)
            minutes = zoneNameMinutes(zone);
        // A zone that is present but not understood fails the whole time; reading it as UTC would
        // shift the programme by hours without a sign.
        if (!minutes)
            return std::nullopt;
        offset = *minutes * 60LL;
    }
    // The text holds local time, which is UTC plus the offset, so the offset is subtracted: 12:30
    // with "+0100" becomes 11:30 UTC.
    return daysFromCivil(year, month, day) * 86400 + hour * 3600LL + minute * 60LL + second - offset;
}

std::optional<qint64> parseXmltvTime(const QString& text) {
    // The bytes need a named owner, since the view passed on only points into them.
    const QByteArray utf8 = text.toUtf8();
    return parseXmltvTime(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

namespace {

// The programme element the parser is inside.
struct OpenProgramme {
    // Depth of the programme's own start tag; onEnd compares against it to tell its end tag from
    // those of its children.
    int depth = 0;
    qsizetype slot = -1; // index in the output, -1 when the programme is outside the window
    int titleDepth = -1; // depth of the title element being read
    int descDepth = -1;
    // Only the first title, desc and icon of a programme count, as guides may repeat them, for
    // example once per language.
    bool titleSeen = false, descSeen = false, iconSeen = false;
    // Expat may deliver one text in several calls, so the raw UTF-8 gathers here until the
    // programme's end tag.
    std::string title, desc;
};

// The state behind the parser callbacks, one per parser. A programme is kept when it stops after
// now and starts no later than horizon. While the open programme has a slot, its entry is the last
// one in out; XmltvReader::take relies on that.
struct Collector {
    qint64 now = 0;
    qint64 horizon = 0;
    int depth = 0;
    std::optional<OpenProgramme> open;
    // Depth of a programme nested in another (never valid XMLTV): it and all it holds are ignored,
    // so a hostile guide cannot multiply work or text by nesting.
    int ignoredDepth = 0;
    // Title and description text kept per programme; the rest is dropped.
    size_t textLimit = SIZE_MAX;
    // The channels whose programmes are kept; all when null.
    const QSet<QByteArray>* channels = nullptr;
    QList<Programme> out;
};

// Expat passes names and values alternately, ended by a null. An absent attribute reads as empty,
// just like one that is there but blank. The view is valid only during the callback.
std::string_view attr(const XML_Char** atts, const char* name) {
    for (int i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], name) == 0)
            return atts[i + 1];
    return {};
}

QString utf8(std::string_view v) {
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts) {
    auto* c = static_cast<Collector*>(user);
    // Counted before the early return for ignored content, because onEnd lowers the depth for
    // every element and the two must stay in step.
    ++c->depth;
    if (c->ignoredDepth > 0)
        return;
    if (std::strcmp(name, "programme") == 0) {
        if (c->open) {
            c->ignoredDepth = c->depth;
            return;
        }
        OpenProgramme open;
        open.depth = c->depth;
        const std::string_view startText = attr(atts, "start");
        const std::string_view stopText = attr(atts, "stop");
        if (!startText.empty()) {
            const auto start = parseXmltvTime(startText);
            // A missing stop is taken as one hour after the start. A stop that is present but
            // unreadable gets no such default, and the programme is skipped.
            const auto stop = stopText.empty() ? (start ? std::optional<qint64>(*start + 3600) : std::nullopt)
                                               : parseXmltvTime(stopText);
            // Unreadable times are skipped; so are programmes that ended or start after the horizon,
            // and those that stop before they start. One that stops as it starts marks a moment.
            const std::string_view channel = attr(atts, "channel");
            // The channel lookup wraps the attribute's bytes without copying them, which is enough
            // because the key is needed only for this one call.
            if (start && stop && *stop >= *start && *stop > c->now && *start <= c->horizon &&
                (!c->channels || c->channels->contains(QByteArray::fromRawData(
                                     channel.data(), static_cast<qsizetype>(channel.size()))))) {
                Programme p;
                p.channel_id = utf8(channel);
                p.start = *start;
                p.stop = *stop;
                // Taken before the append, so it is the index of the new entry. An index stays
                // valid when the list reallocates, where a pointer would not.
                open.slot = c->out.size();
                c->out.append(std::move(p));
            }
        }
        // Set for rejected programmes too, with slot -1, so that their children are skipped and a
        // programme nested in them is still recognised.
        c->open = std::move(open);
        return;
    }
    if (!c->open || c->open->slot < 0)
        return;
    OpenProgramme& o = *c->open;
    if (!o.titleSeen && std::strcmp(name, "title") == 0) {
        o.titleSeen = true;
        o.titleDepth = c->depth;
    } else if (!o.descSeen && std::strcmp(name, "desc") == 0) {
        o.descSeen = true;
        o.descDepth = c->depth;
    } else if (!o.iconSeen && std::strcmp(name, "icon") == 0) {
        o.iconSeen = true;
        c->out[o.slot].icon = utf8(attr(atts, "src"));
    }
}

void XMLCALL onEnd(void* user, const XML_Char*) {
    auto* c = static_cast<Collector*>(user);
    // The value before the decrement is the depth onStart gave this same element, which makes the
    // comparisons below exact.
    const int depth = c->depth--;
    if (c->ignoredDepth > 0) {
        // Only the end tag of the nested programme itself ends the ignoring; those of its children
        // lie deeper.
        if (c->ignoredDepth == depth)
            c->ignoredDepth = 0;
        return;
    }
    if (!c->open)
        return;
    OpenProgramme& o = *c->open;
    if (o.depth == depth) {
        // Text is converted and cut once here, when it is complete. White space is trimmed first,
        // so it neither uses up the length limit nor hides an empty title.
        if (o.slot >= 0) {
            Programme& p = c->out[o.slot];
            p.title = cutText(utf8(o.title).trimmed(), maxNameLength);
            if (p.title.isEmpty())
                p.title = u"Unknown"_s;
            p.description = cutText(utf8(o.desc).trimmed(), maxDescriptionLength);
        }
        c->open.reset();
        return;
    }
    // Closes the collection of text, so that white space between the programme's children is not
    // added to the title.
    if (o.titleDepth == depth)
        o.titleDepth = -1;
    if (o.descDepth == depth)
        o.descDepth = -1;
}

void XMLCALL onText(void* user, const XML_Char* s, int len) {
    auto* c = static_cast<Collector*>(user);
    if (c->ignoredDepth > 0 || !c->open)
        return;
    // The size test comes first, which keeps the subtraction from wrapping below zero. With a
    // limit of 100 and 90 bytes held, a piece of 30 adds 10.
    const auto append = [c, s, len](std::string& to) {
        if (to.size() < c->textLimit)
            to.append(s, std::min(static_cast<size_t>(len), c->textLimit - to.size()));
    };
    if (c->open->titleDepth >= 0)
        append(c->open->title);
    if (c->open->descDepth >= 0)
        append(c->open->desc);
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// A parser that never reads anything outside the given text: no external DTD, no external or
// parameter entities, and a cap on entity expansion (the "billion laughs").
Parser makeParser(const char* encoding, Collector* collector) {
    // A null encoding lets expat detect it from the document; a given name overrides what the
    // document declares.
    Parser p(XML_ParserCreate(encoding));
    if (!p)
        return p;
    XML_SetParamEntityParsing(p.get(), XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    // The 100-fold limit takes effect only after 1 MiB has been processed, so small documents that
    // use entities heavily still pass. Expat has these calls from 2.4 on.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(p.get(), 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p.get(), 1024 * 1024);
#endif
    // The parser keeps this bare pointer, so the collector must outlive it and stay at the same
    // address.
    XML_SetUserData(p.get(), collector);
    XML_SetElementHandler(p.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(p.get(), onText);
    return p;
}

bool feed(XML_Parser p, const char* data, size_t size, bool final) {
    // The parser copies what it is given into its own buffer: feed it in small blocks. A token that
    // outgrows a block (a huge comment or attribute) is scanned again from its start with every
    // block, so blocks grow with what the parser holds back: linear time instead of quadratic.
    size_t step = 256u * 1024;
    // Runs at least once, so a call with size 0 and final set still reaches XML_Parse and tells it
    // that the document has ended.
    do {
        const size_t n = std::min(size, step);
        // Only the block that takes the remaining bytes may be marked as the end; marking an
        // earlier one would make expat reject the document as incomplete.
        const bool last = final && n == size;
        if (XML_Parse(p, data, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return false;
        data += n;
        size -= n;
        // The bytes from the last event on are what the parser holds back.
        int offset = 0, buffered = 0;
        if (XML_GetInputContext(p, &offset, &buffered) && buffered > offset) {
            const auto held = static_cast<size_t>(buffered - offset);
            // With blocks of 262144 bytes and 200000 held back, the next block is 400000. The cap
            // keeps the size within the int that XML_Parse takes.
            if (held > step / 2)
                step = std::min<size_t>(held * 2, INT_MAX / 2);
        }
    } while (size > 0);
    return true;
}

bool parseWhole(const char* data, size_t size, Collector& c) {
    Parser p = makeParser(nullptr, &c);
    return p && feed(p.get(), data, size, true);
}

// What the start of a document says about parsing it in parts.
struct Prolog {
    bool found = false; // a root element was reached without error
    bool utf8 = true;   // no declared encoding other than UTF-8
    // Entities declared in an internal subset would be known only to the parser of the first part,
    // so such a document is not split.
    bool internalSubset = false;
    std::string root;
};

// Parses just far enough to reach the root's start tag. A broken prolog, or none complete within
// the given bytes, leaves found false.
Prolog probe(const char* data, size_t size) {
    // Handlers without captures convert to the C callbacks expat wants, so they reach their
    // results through this struct as user data.
    struct State {
        Prolog prolog;
        XML_Parser parser = nullptr;
    } state;
    Parser p(XML_ParserCreate(nullptr));
    if (!p)
        return {};
    state.parser = p.get();
    XML_SetParamEntityParsing(p.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUserData(p.get(), &state);
    XML_SetXmlDeclHandler(p.get(), [](void* user, const XML_Char*, const XML_Char* encoding, int) {
        auto* s = static_cast<State*>(user);
        if (encoding && qstricmp(encoding, "UTF-8") != 0 && qstricmp(encoding, "UTF8") != 0)
            s->prolog.utf8 = false;
    });
    XML_SetStartDoctypeDeclHandler(
        p.get(), [](void* user, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset) {
            static_cast<State*>(user)->prolog.internalSubset = hasInternalSubset != 0;
        });
    XML_SetStartElementHandler(p.get(), [](void* user, const XML_Char* name, const XML_Char**) {
        auto* s = static_cast<State*>(user);
        s->prolog.found = true;
        s->prolog.root = name;
        // The stop makes XML_Parse return an error, which ends the loop below; found is already
        // set by then, so this still counts as success.
        XML_StopParser(s->parser, XML_FALSE);
    });
    const size_t block = 64 * 1024;
    for (size_t at = 0; at < size && !state.prolog.found; at += block) {
        const size_t n = std::min(block, size - at);
        if (XML_Parse(p.get(), data + at, static_cast<int>(n), XML_FALSE) != XML_STATUS_OK)
            break;
    }
    return state.prolog;
}

// Positions of "<programme" start tags near the 1/k marks, where the guide is cut into parts.
std::vector<size_t> cutPoints(const char* data, size_t size, int parts, size_t from) {
    std::vector<size_t> cuts;
    size_t last = from;
    for (int k = 1; k < parts; ++k) {
        // Starting no earlier than the previous cut keeps the positions strictly rising when one
        // programme spans several marks. For 9000 bytes in 3 parts the marks are 3000 and 6000.
        size_t at = std::max(last, size * static_cast<size_t>(k) / static_cast<size_t>(parts));
        while (at < size) {
            const void* hit = memmem(data + at, size - at, "<programme", 10);
            // With no tag behind this mark there is none behind later ones either, so the result
            // may hold fewer than parts - 1 cuts.
            if (!hit)
                return cuts;
            const size_t pos = static_cast<size_t>(static_cast<const char*>(hit) - data);
            const char next = pos + 10 < size ? data[pos + 10] : '\0';
            // The name must end here, or a longer one such as "<programmes" would be taken for a
            // programme.
            if (isBlank(next) || next == '>' || next == '/') {
                cuts.push_back(pos);
                last = pos + 1;
                break;
            }
            at = pos + 10;
        }
    }
    return cuts;
}

// Parses the parts of a guide cut at top-level programme tags, each part wrapped in the root
// element. When every part is well-formed the whole document is, and the parts' programmes in
// order are the document's; any doubt (an error in a part) is settled by one whole pass.
std::optional<QList<Programme>> parseInParts(const char* data, size_t size, qint64 now, qint64 horizon,
                                             int threads) {
    const Prolog prolog = probe(data, std::min<size_t>(size, 16 * 1024 * 1024));
    // Parts after the first are parsed as UTF-8 and see nothing of the prolog, so a document that
    // needs either handled otherwise goes to the single pass.
    if (!prolog.found || !prolog.utf8 || prolog.internalSubset)
        return std::nullopt;
    const std::vector<size_t> cuts = cutPoints(data, size, threads, 0);
    if (cuts.empty())
        return std::nullopt;
    const std::string open = "<" + prolog.root + ">";
    const std::string close = "</" + prolog.root + ">";

    const size_t parts = cuts.size() + 1;
    std::vector<Collector> collectors(parts);
    // One byte per part instead of vector<bool>, whose packed bits would make threads writing
    // neighbouring results race.
    std::vector<char> ok(parts, 0);
    parallelFor(parts, [&](size_t i) {
        Collector& c = collectors[i];
        c.now = now;
        c.horizon = horizon;
        // Two cuts a and b give the ranges 0 to a, a to b and b to size, so no byte is lost or
        // read twice.
        const size_t begin = i == 0 ? 0 : cuts[i - 1];
        const size_t end = i + 1 < parts ? cuts[i] : size;
        // Only the first part contains the XML declaration, so only there can expat detect the
        // encoding; the others are told it.
        Parser p = makeParser(i == 0 ? nullptr : "UTF-8", &c);
        if (!p)
            return;
        bool good = true;
        // The first part has the real root start tag and the last the real end tag. Each part gets
        // whichever it lacks, a middle one both, and its final feed call carries the end flag.
        if (i > 0)
            good = feed(p.get(), open.data(), open.size(), false);
        const bool last = i + 1 == parts;
        good = good && feed(p.get(), data + begin, end - begin, last);
        if (!last)
            good = good && feed(p.get(), close.data(), close.size(), true);
        ok[i] = good ? 1 : 0;
    });
    for (const char good : ok)
        if (!good)
            return std::nullopt;
    QList<Programme> all;
    qsizetype total = 0;
    for (const Collector& c : collectors)
        total += c.out.size();
    all.reserve(total);
    for (Collector& c : collectors)
        all.append(std::move(c.out));
    return all;
}

} // namespace

// Uses the fixed 24-hour window and has no minimum size, unlike parseXmltv. At least two parts are
// asked for, since one would have no cut. None means that splitting did not work out, not that the
// guide is invalid.
std::optional<QList<Programme>> parseXmltvInParts(const char* data, qsizetype size, qint64 now, int parts) {
    return parseInParts(data, static_cast<size_t>(size), now, now + 86400, std::max(parts, 2));
}

Result<QList<Programme>> parseXmltv(const char* data, qsizetype size, qint64 now) {
    return parseXmltv(data, size, now, now + 86400);
}

Result<QList<Programme>> parseXmltv(const char* data, qsizetype size, qint64 now, qint64 horizon) {
    using R = Result<QList<Programme>>;
    const auto length = static_cast<size_t>(size);
    // Also the number of parts asked for, between 1 and 8.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    if (threads > 1 && length >= 8u * 1024 * 1024) {
        // A failed attempt falls through to the single pass, which alone decides whether the guide
        // is invalid. Such a guide costs up to two parses.
        if (auto parts = parseInParts(data, length, now, horizon, threads))
            return R::ok(std::move(*parts));
    }
    Collector c;
    c.now = now;
    c.horizon = horizon;
    if (!parseWhole(data, length, c))
        return R::fail(guide_text::invalid);
    return R::ok(std::move(c.out));
}

// The parser points into the collector and is declared after it, so it is destroyed first. The
// shared channels keep alive the set the collector refers to by bare pointer.
struct XmltvReader::State {
    Collector collector;
    Parser parser;
    std::shared_ptr<const Channels> channels;
    std::optional<ProgrammeFilter> filter;
    bool failed = false;
};

// With channels given, input passes through a ProgrammeFilter before the parser; without them it
// goes straight in. A parser that cannot be created shows as a failure from the first feed.
XmltvReader::XmltvReader(qint64 from, qint64 to, std::shared_ptr<const Channels> channels)
    : d(std::make_unique<State>()) {
    d->collector.now = from;
    d->collector.horizon = to;
    d->collector.textLimit = maxTextBytes;
    d->channels = std::move(channels);
    d->collector.channels = d->channels.get();
    if (d->channels)
        d->filter.emplace(d->channels);
    d->parser = makeParser(nullptr, &d->collector);
    d->failed = !d->parser;
}

XmltvReader::~XmltvReader() = default;

// Failure is permanent: after one false, later calls return false without looking at their data.
// Programmes collected before it can still be fetched with take().
bool XmltvReader::feed(const char* data, size_t size, bool final) {
    if (d->failed)
        return false;
    bool ok = true;
    if (d->filter) {
        // Passes false for the end flag, because the filter may hand over several pieces and
        // cannot tell which is the last.
        const auto parse = [this](const char* bytes, size_t n) {
            return kelora::feed(d->parser.get(), bytes, n, false);
        };
        // At the end the filter first gives up what it still holds, and only then does the empty
        // final call below close the document.
        ok = d->filter->push(data, size, parse) && (!final || d->filter->finish(parse));
        ok = ok && (!final || kelora::feed(d->parser.get(), nullptr, 0, true));
    } else {
        ok = kelora::feed(d->parser.get(), data, size, final);
    }
    if (!ok) {
        d->failed = true;
        return false;
    }
    // One token that never ends (a bottomless attribute or comment) would otherwise be held in
    // memory whole; no real guide has one this big.
    int offset = 0, buffered = 0;
    if (XML_GetInputContext(d->parser.get(), &offset, &buffered) && buffered - offset > maxHeldBytes) {
        d->failed = true;
        return false;
    }
    return true;
}

QList<Programme> XmltvReader::take() {
    Collector& c = d->collector;
    // The programme being read stays behind until its end tag.
    const bool openKept = c.open && c.open->slot >= 0;
    // With three entries and the third still open, two are handed out. When the open one is the
    // only entry, the list stays as it is.
    const qsizetype done = c.out.size() - (openKept ? 1 : 0);
    if (done <= 0)
        return {};
    if (!openKept)
        return std::exchange(c.out, {});
    // Hand the list over whole and start the next with the open programme alone.
    Programme open = std::move(c.out.last());
    c.out.removeLast();
    QList<Programme> out = std::exchange(c.out, {});
    c.out.append(std::move(open));
    // The entry has moved to the front of the new list; with the old index, onEnd would write its
    // title outside the list.
    c.open->slot = 0;
    return out;
}

// A time that is missing, empty or unreadable counts as stale, and so does one exactly 480 minutes
// (8 hours) old.
bool isGuideTimeStale(const std::optional<QString>& epgLastFetchedAt, const QDateTime& now) {
    if (!epgLastFetchedAt || epgLastFetchedAt->isEmpty())
        return true;
    const QDateTime fetched = QDateTime::fromString(*epgLastFetchedAt, Qt::ISODateWithMs);
    if (!fetched.isValid())
        return true;
    return fetched.msecsTo(now) >= 480LL * 60 * 1000;
}

bool isGuideStale(const std::optional<QJsonObject>& meta, const QDateTime& now) {
    if (!meta)
        return true;
    const QJsonValue v = meta->value(QLatin1String("epg_last_fetched_at"));
    // A value that is not a string is treated as if the guide had never been fetched.
    return isGuideTimeStale(v.isString() ? std::optional<QString>(v.toString()) : std::nullopt, now);
}

namespace {

// The guide address has its own "?" and "&", so it is encoded whole; otherwise its parameters
// would be read as the relay's.
QString relayUrl(const QString& origin, const QString& providerId, const QString& guideUrl) {
    return withoutTrailingSlashes(origin) + QString::fromLatin1("/api/proxy/epg?playlist_id=") +
           encodeUriComponent(providerId) + QString::fromLatin1("&url=") + encodeUriComponent(guideUrl);
}

// The guide body along the first path that applies outside the host; none on any failure.
QCoro::Task<std::optional<QByteArray>> downloadGuide(QString guideUrl, QString providerId,
                                                     bool outsideAddressesOnly) {
    // Outside the host the account server's relay (on the page's own origin) carries guides that
    // the page could not fetch itself.
    const QString origin = AppOptions::accountServer();
    const bool plainHttp = QUrl(guideUrl).scheme() == QLatin1String("http");
    const bool pageOnHttps = QUrl(origin).scheme() == QLatin1String("https");
    // With a provider id, the relay takes plain HTTP guides, and every guide when the account
    // server is on HTTPS. Without a server address there is no relay to ask, and the result is
    // none.
    if (!providerId.isEmpty() && (plainHttp || pageOnHttps)) {
        if (origin.isEmpty())
            co_return std::nullopt;
        const auto text = co_await fetchText(relayUrl(origin, providerId, guideUrl));
        co_return text ? std::optional<QByteArray>(text.value().toUtf8()) : std::nullopt;
    }
    RequestOptions options;
    options.outsideAddressesOnly = outsideAddressesOnly;
    // Reached for plain HTTP only when there is no provider id, as the relay branch above has
    // taken the other case.
    if (plainHttp) {
        const auto reply = co_await proxyAwareFetch(guideUrl, options);
        co_return reply ? std::optional<QByteArray>(reply.value().body) : std::nullopt;
    }
    // fetchText takes no options, so the address restriction can be applied only by sending with
    // the program's own client.
    if (outsideAddressesOnly) {
        const ClientOutcome out = co_await sendWithClient(guideUrl, options, 120000);
        // ok says only that some reply arrived, so the status needs its own check.
        if (!out.ok || !isSuccess(out.reply.status))
            co_return std::nullopt;
        co_return std::optional<QByteArray>(out.reply.body);
    }
    const auto text = co_await fetchText(guideUrl);
    co_return text ? std::optional<QByteArray>(text.value().toUtf8()) : std::nullopt;
}

// What one read of a guide collects: the next 24 hours for the list, and the wider window for
// the sink in batches.
struct GuideRead {
    // The feed's window covers both the 24-hour list and the sink's range: with a clock of 100000
    // and a sink from 50000 to 400000 it is 50000 to 400000. The initialisers read this->sink
    // because the parameter has been moved from. The callback captures this, so the object must
    // stay where it was built.
    GuideRead(qint64 clock, std::shared_ptr<GuideSink> sink)
        : clock(clock), sink(std::move(sink)),
          feed(
              this->sink ? std::min(this->sink->from, clock) : clock,
              this->sink ? std::max(this->sink->to, clock + 86400) : clock + 86400, maxFetchBytes,
              [this](QList<Programme>&& done) { take(std::move(done)); },
              this->sink ? this->sink->channels : nullptr) {}

    void take(QList<Programme>&& done) {
        // The feed's window may be wider than 24 hours, so the list applies its own. It copies
        // here, before the batch below takes the entries over by move.
        for (const Programme& p : done)
            if (p.stop > clock && p.start <= clock + 86400)
                list.append(p);
        if (!sink)
            return;
        if (batch.isEmpty())
            batch = std::move(done);
        else
            batch.append(std::move(done));
        // The size is checked after a whole delivery has been added, so a batch can exceed 4096
        // entries.
        if (batch.size() >= 4096)
            flush();
    }
    void flush() {
        if (sink && !batch.isEmpty() && sink->write)
            sink->write(std::exchange(batch, {}));
    }
    Result<QList<Programme>> finish(bool received) {
        using R = Result<QList<Programme>>;
        // An error from the feed explains more than a broken transfer does, so "unreachable" is
        // reported only when the feed has none.
        if (feed.error() == GuideFeed::Error::None && !received)
            return R::fail(guide_text::unreachable);
        if (!feed.finish())
            return R::fail(feed.errorText());
        // Writes the remainder below the batch size. Full batches went out during reading, so a
        // sink may already hold part of a guide that ends in an error.
        flush();
        return R::ok(std::move(list));
    }

    qint64 clock;
    std::shared_ptr<GuideSink> sink;
    QList<Programme> list;
    QList<Programme> batch;
    // Must stay declared after clock and sink: members are built in this order, and the feed's
    // arguments read both.
    GuideFeed feed;
};

// Inside the host: the native client's profile (120 s, the fetch size limit), read as it arrives.
Result<QList<Programme>> streamGuide(const QString& url, qint64 clock, std::shared_ptr<GuideSink> sink,
                                     bool outsideAddressesOnly) {
    using R = Result<QList<Programme>>;
    if (!HttpClient::init())
        return R::fail(guide_text::unreachable);
    GuideRead read(clock, std::move(sink));
    HttpRequest request;
    request.url = url;
    request.timeoutMs = 120000;
    request.outsideAddressesOnly = outsideAddressesOnly;
    // Runs while perform is working, so read can be captured by reference. The result of push goes
    // back to the client with each block.
    request.onBody = [&read](const char* data, size_t size) { return read.feed.push(data, size); };
    const HttpResponse reply = HttpClient::perform(request);
    if (read.feed.error() != GuideFeed::Error::None)
        return R::fail(read.feed.errorText());
    return read.finish(reply.ok && isSuccess(reply.status));
}

} // namespace

// A given now replaces the current time as the start of the window. The returned list covers the
// next 24 hours, while a sink gets its wider range in batches along the way. Parsing, and in the
// host the download too, runs off the calling thread.
QCoro::Task<Result<QList<Programme>>> fetchGuide(QString guideUrl, QString providerId,
                                                 std::optional<qint64> now, std::shared_ptr<GuideSink> sink,
                                                 bool outsideAddressesOnly) {
    using R = Result<QList<Programme>>;
    const qint64 clock = now ? *now : QDateTime::currentSecsSinceEpoch();
    R parsed = R::fail(guide_text::unreachable);
    if (isDesktopHost()) {
        // The lambda holds copies, so the worker does not depend on the coroutine's own variables.
        parsed = co_await offThread([guideUrl, clock, sink, outsideAddressesOnly] {
            return streamGuide(guideUrl, clock, sink, outsideAddressesOnly);
        });
    } else {
        std::optional<QByteArray> body = co_await downloadGuide(guideUrl, providerId, outsideAddressesOnly);
        if (!body)
            co_return R::fail(guide_text::unreachable);
        auto work = [bytes = std::move(*body), clock, sink] {
            GuideRead read(clock, sink);
            // The result is not needed here: the feed remembers its error, and finish reports it.
            read.feed.push(bytes.constData(), static_cast<size_t>(bytes.size()));
            return read.finish(true);
        };
        parsed = co_await offThread(std::move(work));
    }
    // Logs just the number of programmes, not the address, which can carry the account's password.
    if (parsed)
        diag::warn(QString::fromLatin1("epg"),
                   QString::fromLatin1("%1 programs cached").arg(parsed.value().size()));
    co_return parsed;
}

} // namespace kelora
