// kelora-cli subcommands for provider access: M3U playlists, XMLTV guides and Xtream Codes panels.
// A source argument that names an existing file is read from disk; anything else is fetched the way
// the program fetches it.
#include "cli.h"
#include "command_line.h"
#include "host/native_fetch.h"
#include "platform/async.h"
#include "platform/json_writer.h"
#include "provider/guide_feed.h"
#include "provider/m3u.h"
#include "provider/xmltv.h"
#include "provider/xtream_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <cstdio>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace kelora::cli {

namespace {

// The records these commands print, in their fields' order.
const json::KeyOrders orders = {
    {"stream_id", "name", "url", "category_name", "stream_icon", "epg_channel_id", "headers", "catchup"},
    {"type", "days", "source"},
    {"category_name", "count"},
    {"entries", "categories", "guide_url"},
    {"channels", "categories", "guide_url"},
    {"channel_id", "start", "stop", "title", "description", "icon"},
    {"expires", "max_streams", "current_streams", "channels", "movies", "series"},
    {"step", "progress"},
    {"progress", "live", "vod", "series"},
    {"categories", "items"},
};

// Ends a command that ran but could not do its work: callers write "return fail(...)" and the
// process exits with 1. Wrong arguments go through usageError() instead and exit with 2, so a
// script can tell the two apart.
int fail(const QString& text) {
    printError(text);
    return 1;
}

// The three arguments of the Xtream Codes commands; the password may start with dashes (after "--").
void xtreamArguments(CommandLine& line) {
    // The order of these calls is the order in which both commands read the values back, as
    // args.at(0), at(1) and at(2). The three are required, so once parse() returns nullopt those
    // indexes exist.
    line.argument(u"server"_s, u"The panel's address, e.g. http://panel.example:8080."_s);
    line.argument(u"user"_s, u"The user name."_s);
    // The last flag lets a password such as "--abc" through; parse() would otherwise reject a
    // positional argument that begins with two dashes.
    line.argument(u"pass"_s, u"The password (one starting with \"-\" goes after \"--\")."_s, false, true);
}

// A directory or a path that does not exist gives false, so a mistyped file name goes on to the
// fetch and does not end in "Cannot read".
bool isFile(const QString& source) {
    return QFileInfo(source).isFile();
}

// The first four fields are written even when they are empty. The later ones are left out when
// there is nothing to say, so a reader of the JSON has to take a missing key as "none".
QJsonObject entryJson(const M3uEntry& e) {
    QJsonObject o;
    o.insert(QLatin1String("stream_id"), e.stream_id);
    o.insert(QLatin1String("name"), e.name);
    o.insert(QLatin1String("url"), e.url);
    o.insert(QLatin1String("category_name"), e.category_name);
    if (!e.stream_icon.isEmpty())
        o.insert(QLatin1String("stream_icon"), e.stream_icon);
    if (!e.epg_channel_id.isEmpty())
        o.insert(QLatin1String("epg_channel_id"), e.epg_channel_id);
    const M3uEntryOptions& options = e.options();
    if (!options.headers.isEmpty()) {
        QJsonObject headers;
        // A JSON object holds one value per key: if a header name came twice, the later value
        // would replace the earlier one.
        for (const auto& [name, value] : options.headers)
            headers.insert(name, value);
        o.insert(QLatin1String("headers"), headers);
    }
    // Tests for null and not for empty, so a catchup text that is set but empty still prints the
    // object with its days and source.
    if (!options.catchup.isNull())
        o.insert(QLatin1String("catchup"), QJsonObject{{"type", options.catchup},
                                                       {"days", options.catchup_days},
                                                       {"source", options.catchup_source}});
    return o;
}

// The source is taken by value so that the coroutine's frame owns the text across the co_await; a
// reference would depend on the caller's string staying alive while the fetch is suspended.
QCoro::Task<Result<QByteArray>> playlistBytes(QString source) {
    if (!isFile(source))
        co_return co_await fetchM3uText(source);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        co_return Result<QByteArray>::fail(QString::fromLatin1("Cannot read ") + source);
    co_return Result<QByteArray>::ok(file.readAll());
}

QJsonObject sectionCounts(const CatalogSection& s) {
    QJsonObject o;
    o.insert(QLatin1String("categories"), s.categories.size());
    o.insert(QLatin1String("items"), s.streams.size());
    return o;
}

// The programme array as compact JSON, written directly: a guide holds tens of thousands of them.
void printProgrammes(const QList<Programme>& programmes) {
    QByteArray out;
    // 256 bytes a programme is a starting size, not a limit: 1000 programmes reserve 256,002
    // bytes, and the array still grows when descriptions are longer. Without it the buffer would
    // be reallocated again and again on the way up.
    out.reserve(programmes.size() * 256 + 2);
    out.append('[');
    for (qsizetype i = 0; i < programmes.size(); ++i) {
        const Programme& p = programmes.at(i);
        if (i > 0)
            out.append(',');
        // These keys are spelled out in the order that the programme line of `orders` gives.
        // printJson is not involved here, so a field added or moved in one place has to be changed
        // in the other by hand.
        out.append("{\"channel_id\":");
        // The literals around the value hold no quotes for it, so appendString has to write them
        // along with the text.
        json::appendString(out, p.channel_id);
        out.append(",\"start\":").append(QByteArray::number(p.start));
        out.append(",\"stop\":").append(QByteArray::number(p.stop));
        out.append(",\"title\":");
        json::appendString(out, p.title);
        if (!p.description.isEmpty()) {
            out.append(",\"description\":");
            json::appendString(out, p.description);
        }
        if (!p.icon.isEmpty()) {
            out.append(",\"icon\":");
            json::appendString(out, p.icon);
        }
        out.append('}');
    }
    // An empty list skips the loop and still prints a valid document, "[]" and a line end.
    out.append("]\n");
    // Written by length, so a zero byte in the data could not cut the output short as it would
    // with a "%s" format.
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// kelora-cli m3u <url-or-file> [--base URL] [--entries]
int m3uCommand(const QStringList& arguments) {
    CommandLine line(u"m3u"_s, u"Reads an M3U playlist from a file or its URL and prints its channel and "
                               "category counts, or every entry with --entries."_s);
    line.argument(u"url-or-file"_s, u"The playlist: an existing file is read, anything else fetched."_s);
    line.option({u"base"_s}, u"The address relative entries resolve against (default: the source)."_s,
                u"url"_s);
    line.option({u"entries"_s}, u"Print every entry and the categories instead of the counts."_s);
    if (const auto exit = line.parse(arguments))
        return *exit;
    const auto base = line.value(u"base"_s);
    const bool entries = line.isSet(u"entries"_s);
    const QString source = line.arguments().first();
    const QString playlistUrl =
        base ? *base
             : (isFile(source) ? QUrl::fromLocalFile(QFileInfo(source).absoluteFilePath()).toString()
                               : source);
    const auto bytes = kelora::waitFor(playlistBytes(source));
    if (!bytes)
        return fail(bytes.error());
    const QByteArray body = bytes.value();
    if (!entries) {
        // What the providers page's probe reports.
        const M3uProbeResult probe = m3uCount(body);
        // A body without channels counts as a failure with exit status 1, not as a result of zero.
        // The --entries path below keeps the same rule with the same text.
        if (probe.channels == 0)
            return fail(m3u_text::noChannels);
        QJsonObject out;
        out.insert(QLatin1String("channels"), probe.channels);
        // When the probe has no category count the key is printed with null, so "unknown" stays
        // distinct from 0.
        out.insert(QLatin1String("categories"),
                   probe.categories ? QJsonValue(*probe.categories) : QJsonValue());
        if (!probe.guideUrl.isEmpty())
            out.insert(QLatin1String("guide_url"), probe.guideUrl);
        printJson(out, orders);
        return 0;
    }
    const M3uParseResult parsed = parseM3u(body, playlistUrl);
    if (parsed.entries.isEmpty())
        return fail(m3u_text::noChannels);
    QJsonArray list;
    for (const M3uEntry& e : parsed.entries)
        list.append(entryJson(e));
    QJsonArray categories;
    for (const M3uCategory& c : parsed.categories)
        categories.append(QJsonObject{{"category_name", c.category_name}, {"count", c.count}});
    QJsonObject out{{"entries", list}, {"categories", categories}};
    if (!parsed.guideUrl.isEmpty())
        out.insert(QLatin1String("guide_url"), parsed.guideUrl);
    printJson(out, orders);
    return 0;
}

namespace {
// Both ways of reading the file end in the same list: plain XML goes to parseXmltv in one piece,
// gzip data goes through a GuideFeed. The gzip test looks at the bytes, so the file's extension
// plays no part.
Result<QList<Programme>> parseGuideFile(const QString& path, qint64 now, qint64 to) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QList<Programme>>::fail(u"Cannot read "_s + path);
    // Mapped, not copied: guides run to a hundred megabytes.
    const qint64 size = file.size();
    // An empty file cannot be mapped, so the call is skipped and the pointer stays null. The
    // mapping lasts as long as `file` does, which means that whatever reads `data` has to be done
    // before this function returns.
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    QByteArray copy;
    // Falls back to an ordinary read when the system refuses the mapping. For an empty file `copy`
    // stays empty, and the code below gets a valid pointer with length 0.
    if (!mapped && size > 0)
        copy = file.readAll();
    const char* data = mapped ? reinterpret_cast<const char*>(mapped) : copy.constData();
    const qsizetype length = mapped ? size : copy.size();
    if (!GuideFeed::isGzip(data, static_cast<size_t>(length)))
        return parseXmltv(data, length, now, to);
    // Unpacked block by block: the XML of a packed guide is never held whole.
    QList<Programme> programmes;
    // The callback appends to `programmes` by reference, so the list is declared before the feed
    // and outlives it. Batches are moved in, not copied.
    GuideFeed feed(now, to, maxFetchBytes,
                   [&](QList<Programme>&& done) { programmes.append(std::move(done)); });
    // finish() runs only after a push that succeeded. If either fails, the batches already
    // collected are dropped and the caller gets the error alone, so half a guide is not printed as
    // if it were whole.
    if (!feed.push(data, static_cast<size_t>(length)) || !feed.finish())
        return Result<QList<Programme>>::fail(feed.errorText());
    return Result<QList<Programme>>::ok(std::move(programmes));
}
// A fetched guide's programmes of the window, read beside the app's own 24 hours.
Result<QList<Programme>> fetchGuideWindow(const QString& url, qint64 now, qint64 to) {
    // The list is shared between the callback and this function, so a copy of the sink held by the
    // fetch still points at a live list.
    auto kept = std::make_shared<QList<Programme>>();
    auto sink = std::make_shared<GuideSink>();
    sink->from = now;
    sink->to = to;
    // The upper bound is inclusive: with --now 1000 and --hours 1, `to` is 4600, and a programme
    // starting at exactly 4600 is kept.
    sink->write = [kept, to](QList<Programme>&& batch) {
        for (Programme& p : batch)
            if (p.start <= to)
                kept->append(std::move(p));
    };
    // The value returned here serves only to tell success from failure. The programmes themselves
    // arrive through the sink while the fetch runs.
    const auto fetched = kelora::waitFor(fetchGuide(url, QString(), now, sink));
    if (!fetched)
        return Result<QList<Programme>>::fail(fetched.error());
    return Result<QList<Programme>>::ok(std::move(*kept));
}
} // namespace

// kelora-cli xmltv <url-or-file> [--now EPOCH] [--hours N]
int xmltvCommand(const QStringList& arguments) {
    CommandLine line(u"xmltv"_s, u"Reads an XMLTV guide from a file or its URL and prints the programmes "
                                 "that have not ended yet as one JSON array."_s);
    line.argument(u"url-or-file"_s, u"The guide: an existing file is read, anything else fetched."_s);
    line.option({u"now"_s}, u"The time that decides what has ended, in seconds since 1970 (default: now)."_s,
                u"epoch"_s);
    line.option({u"hours"_s},
                u"Only programmes starting within this many hours of that time (default: all)."_s,
                u"hours"_s);
    if (const auto exit = line.parse(arguments))
        return *exit;
    const auto nowText = line.value(u"now"_s);
    // Starts as true because toLongLong sets it only when --now was given; without the option the
    // current time passes the check below.
    bool numeric = true;
    const qint64 now = nowText ? nowText->toLongLong(&numeric) : QDateTime::currentSecsSinceEpoch();
    if (!numeric)
        return line.usageError(u"--now takes whole seconds since 1970."_s);
    // Far enough for any guide, far from overflowing when added to.
    qint64 to = std::numeric_limits<qint64>::max() / 4;
    if (const auto hoursText = line.value(u"hours"_s)) {
        const qint64 hours = hoursText->toLongLong(&numeric);
        // The cap keeps the product below small, at most 3,600,000,000 seconds, so the
        // multiplication cannot overflow. Negative values are refused because the window would
        // close before it opens.
        if (!numeric || hours < 0 || hours > 1000000)
            return line.usageError(u"--hours takes a whole number of hours."_s);
        // For example --now 1700000000 with --hours 2 gives 1700007200.
        to = now + hours * 3600;
    }
    const QString source = line.arguments().first();
    const Result<QList<Programme>> programmes =
        isFile(source) ? parseGuideFile(source, now, to) : fetchGuideWindow(source, now, to);
    if (!programmes)
        return fail(programmes.error());
    printProgrammes(programmes.value());
    return 0;
}

// kelora-cli xtream-info <server> <user> <pass>
int xtreamInfoCommand(const QStringList& arguments) {
    CommandLine line(u"xtream-info"_s, u"Signs in to an Xtream Codes panel and prints the account summary "
                                       "(expiry, connections, item counts)."_s);
    xtreamArguments(line);
    if (const auto exit = line.parse(arguments))
        return *exit;
    const QStringList args = line.arguments();
    // The three indexes are in range because parse() has already refused a line with fewer
    // arguments.
    const auto info = kelora::waitFor(xtreamAccountInfo(args.at(0), args.at(1), args.at(2)));
    if (!info)
        return fail(info.error());
    printJson(info.value().toJson(), orders);
    return 0;
}

// kelora-cli xtream-catalog <server> <user> <pass>
int xtreamCatalogCommand(const QStringList& arguments) {
    CommandLine line(u"xtream-catalog"_s, u"Fetches an Xtream Codes panel's whole catalogue and prints the "
                                          "progress steps and the counts per content type."_s);
    xtreamArguments(line);
    if (const auto exit = line.parse(arguments))
        return *exit;
    const QStringList args = line.arguments();
    QJsonArray steps;
    // Collects the steps by reference while waitFor runs the fetch to its end, so `steps` has to
    // outlive that call. On failure they are discarded and the error text is printed alone.
    const ProgressFn progress = [&steps](const QString& step, int value) {
        steps.append(QJsonObject{{"step", step}, {"progress", value}});
    };
    const auto catalog = kelora::waitFor(xtreamFetchCatalog(args.at(0), args.at(1), args.at(2), 3, progress));
    if (!catalog)
        return fail(catalog.error());
    // A reference into `catalog`, which stays alive until the function returns; the catalogue is
    // counted in place and not copied.
    const ProviderCatalog& c = catalog.value();
    printJson(QJsonObject{{"progress", steps},
                          {"live", sectionCounts(c.live)},
                          {"vod", sectionCounts(c.vod)},
                          {"series", sectionCounts(c.series)}},
              orders);
    return 0;
}

} // namespace kelora::cli
