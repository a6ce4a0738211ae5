/*
 * Judges from a stream record whether a past programme can be played again, and builds the address
 * that plays it. timeshiftUrls works from a provider's credentials and a stream id, while
 * m3uArchiveUrl picks a method by the record's catchup type: filling a template, adding a query or
 * rewriting the channel's path. Times are seconds since the epoch, written out in UTC, and the
 * caller passes in the current time. No state is kept and nothing is fetched; an empty address
 * means that the programme can't be reached this way.
 */
#include "catchup.h"

#include "host/stream_headers.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora::catchup {

namespace {
// Panels send these flags and counts as numbers or as text.
qint64 number(const QJsonValue& v) {
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    // Text that is not a whole number converts to 0, the same as a missing field, so a malformed
    // flag reads as no archive.
    if (v.isString())
        return v.toString().trimmed().toLongLong();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return 0;
}
} // namespace

int archiveDays(const QJsonObject& stream) {
    // 1, "1" and true all pass here; any other value means no archive, whatever duration the
    // record claims.
    if (number(stream.value(QLatin1String("tv_archive"))) != 1)
        return 0;
    // Clamped while still 64 bits wide, so a huge count can't wrap when narrowed to int. A
    // duration of 30 gives 7 and a negative one gives 0.
    return static_cast<int>(
        std::clamp<qint64>(number(stream.value(QLatin1String("tv_archive_duration"))), 0, maxDays));
}

int depthDays(const QJsonArray& streams) {
    int depth = 0;
    for (const QJsonValue& v : streams) {
        depth = std::max(depth, archiveDays(v.toObject()));
        // No stream can exceed maxDays, so the rest of a long list need not be read.
        if (depth == maxDays)
            break;
    }
    return depth;
}

bool available(const QJsonObject& stream, qint64 start, qint64 stop, qint64 now) {
    const int days = archiveDays(stream);
    // The start decides, not the end: with 2 days of archive and now at 1000000, a programme must
    // have begun at 827200 or later. One that is still running is refused.
    return days > 0 && stop <= now && stop > start && start >= now - days * 86400LL;
}

namespace {

// "Y-m-d:H-M" style formats: the letters Y m d H M S become the time's parts, the rest stays.
QString formatTime(qint64 seconds, QStringView format) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    QString out;
    // There is no way to escape a letter: Y, m, d, H, M and S are replaced wherever they stand.
    // "Y-m-d:H-M" at time 0 gives 1970-01-01:00-00.
    for (const QChar c : format) {
        switch (c.unicode()) {
        case 'Y':
            out += QString::number(t.date().year());
            break;
        case 'm':
            out += u"%1"_s.arg(t.date().month(), 2, 10, QLatin1Char('0'));
            break;
        case 'd':
            out += u"%1"_s.arg(t.date().day(), 2, 10, QLatin1Char('0'));
            break;
        case 'H':
            out += u"%1"_s.arg(t.time().hour(), 2, 10, QLatin1Char('0'));
            break;
        case 'M':
            out += u"%1"_s.arg(t.time().minute(), 2, 10, QLatin1Char('0'));
            break;
        case 'S':
            out += u"%1"_s.arg(t.time().second(), 2, 10, QLatin1Char('0'));
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Works out the text for one placeholder. No value means that the name or its argument is not
// understood, and fillArchiveTemplate then leaves the placeholder as it was written. Long names
// match in any case, but the single letters are case-sensitive, since m is the month and M the
// minute.
std::optional<QString> placeholder(QStringView name, QStringView arg, qint64 start, qint64 stop, qint64 now) {
    const auto is = [&name](const char* n) {
        return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    // At most one of these is set: a point in time takes a format as its argument, a length takes
    // a divisor.
    std::optional<qint64> time, amount;
    if (is("start") || is("utc") || is("timestamp_start"))
        time = start;
    else if (is("end") || is("utcend") || is("stop"))
        time = stop;
    else if (is("timestamp") || is("now") || is("lutc") || is("utcnow"))
        time = now;
    else if (is("duration"))
        amount = stop - start;
    else if (is("offset"))
        amount = now - start;
    else if (arg.isEmpty() && name.size() == 1 && QStringView(u"YmdHMS").contains(name.front()))
        return formatTime(start, name);
    if (amount) {
        bool numeric = false;
        // A duration of 5400 with the argument 60 gives 90, and a remainder is dropped. Zero,
        // negative or non-numeric divisors are refused below, which also rules out a division by
        // zero.
        const qint64 divisor = arg.isEmpty() ? 1 : arg.toLongLong(&numeric);
        if (!arg.isEmpty() && (!numeric || divisor <= 0))
            return std::nullopt;
        return QString::number(*amount / divisor);
    }
    if (time)
        return arg.isEmpty() ? QString::number(*time) : formatTime(*time, arg);
    return std::nullopt;
}

QString withQuery(const QString& url, const QString& query) {
    return url + (url.contains(u'?') ? u'&' : u'?') + query;
}

// Flussonic's archive routes: ".../index.m3u8" -> ".../index-{start}-{duration}.m3u8", and
// ".../mpegts" (or a .ts file) -> ".../timeshift_abs-{start}.ts"; the query stays.
QString flussonicUrl(const QString& url, qint64 start, qint64 stop) {
    // The query comes off first, so that a slash or a file ending inside it can't be taken for
    // part of the path.
    const qsizetype queryAt = url.indexOf(u'?');
    const QString path = queryAt < 0 ? url : url.left(queryAt);
    const QString query = queryAt < 0 ? QString() : url.mid(queryAt);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    const QString dir = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    // For start 1000 and stop 4600, index.m3u8 becomes index-1000-3600.m3u8: the second number is
    // a length, not an end time.
    if (file.endsWith(u".m3u8"_s))
        return dir + file.chopped(5) + u"-%1-%2.m3u8"_s.arg(start).arg(stop - start) + query;
    if (file == u"mpegts" || file.endsWith(u".ts"_s))
        return dir + u"timeshift_abs-%1.ts"_s.arg(start) + query;
    return {};
}

// Xtream-style channel addresses ("{base}/live/{user}/{pass}/{id}.ext" or "{base}/{user}/{pass}/{id}")
// to the panel's timeshift route.
QString xcUrl(const QString& url, qint64 start, qint64 stop) {
    const QUrl u(url);
    QStringList parts = u.path().split(u'/', Qt::SkipEmptyParts);
    // With the optional "live" gone, both address forms leave exactly user, password and id. Any
    // other number of parts is refused, as their meaning would be unclear.
    if (!parts.isEmpty() && parts.first() == u"live")
        parts.removeFirst();
    if (parts.size() != 3 || !u.isValid() || u.isRelative())
        return {};
    QString id = parts.at(2);
    // Cuts the extension, so "123.m3u8" gives "123"; a dot in first place is kept, since cutting
    // there would leave no id.
    if (const qsizetype dot = id.lastIndexOf(u'.'); dot > 0)
        id.truncate(dot);
    QUrl base = u;
    base.setPath(QString());
    base.setQuery(QString());
    // Adding 59 before dividing rounds the length up, so 3601 seconds ask for 61 minutes and the
    // end is not lost.
    return base.toString(QUrl::FullyEncoded) + u"/timeshift/"_s + parts.at(0) + u'/' + parts.at(1) + u'/' +
           QString::number((stop - start + 59) / 60) + u'/' + formatTime(start, u"Y-m-d:H-M") + u'/' + id +
           u".ts"_s;
}

} // namespace

// Goes through the template once from left to right. Filled-in values are not scanned again, so a
// brace in one can't start a new placeholder.
QString fillArchiveTemplate(const QString& text, qint64 start, qint64 stop, qint64 now) {
    QString out;
    out.reserve(text.size() + 32);
    qsizetype i = 0;
    while (i < text.size()) {
        const bool dollar = text.at(i) == u'$' && i + 1 < text.size() && text.at(i + 1) == u'{';
        if (text.at(i) != u'{' && !dollar) {
            out += text.at(i++);
            continue;
        }
        const qsizetype open = dollar ? i + 1 : i;
        const qsizetype close = text.indexOf(u'}', open);
        // A brace that is never closed is ordinary text, and so is all that follows it.
        if (close < 0) {
            out += text.mid(i);
            break;
        }
        const QStringView inner = QStringView(text).mid(open + 1, close - open - 1);
        // Only the first colon splits, so a format may hold colons itself: "start:H:M" is the name
        // "start" with the format "H:M".
        const qsizetype colon = inner.indexOf(u':');
        const auto value = placeholder(colon < 0 ? inner : inner.left(colon),
                                       colon < 0 ? QStringView() : inner.mid(colon + 1), start, stop, now);
        out += value ? *value : QStringView(text).mid(i, close + 1 - i).toString();
        i = close + 1;
    }
    return out;
}

QString m3uArchiveUrl(const QJsonObject& stream, qint64 start, qint64 stop, qint64 now) {
    const QString type = stream.value(QLatin1String("catchup")).toString().trimmed().toLower();
    if (type.isEmpty() || stop <= start)
        return {};
    // The header suffix is split off here and joined again at the end; otherwise the text added
    // below would land behind the headers instead of on the address.
    const SplitStreamUrl channel = splitStreamUrl(stream.value(QLatin1String("url")).toString());
    const QString source = stream.value(QLatin1String("catchup_source")).toString().trimmed();
    QString url;
    if (type == u"append") {
        if (source.isEmpty())
            return {};
        const QString tail = fillArchiveTemplate(source, start, stop, now);
        // An address can have only one question mark that opens its query, so a tail of "?utc=5"
        // on a channel that already has a query is added as "&utc=5".
        url = tail.startsWith(u'?') && channel.url.contains(u'?') ? channel.url + u'&' + tail.mid(1)
                                                                  : channel.url + tail;
    } else if (type == u"shift" || type == u"timeshift") {
        url = withQuery(channel.url, u"utc=%1&lutc=%2"_s.arg(start).arg(now));
    } else if (type == u"flussonic" || type == u"flussonic-hls" || type == u"flussonic-ts" || type == u"fs") {
        url = flussonicUrl(channel.url, start, stop);
    } else if (type == u"xc") {
        url = xcUrl(channel.url, start, stop);
    } else if (!source.isEmpty()) { // "default", and types not known here that bring a template
        url = fillArchiveTemplate(source, start, stop, now);
        // A template without a scheme is relative to the channel's own address.
        if (!url.contains(u"://"_s)) {
            const QUrl base(channel.url);
            url = base.isValid() && !base.isRelative() ? base.resolved(QUrl(url)).toString(QUrl::FullyEncoded)
                                                       : QString();
        }
    }
    // Methods that can't handle the channel's address leave this empty; stopping here keeps
    // headers from being joined to nothing.
    if (url.isEmpty())
        return {};
    return joinStreamUrl(url, channel.headers);
}

Urls timeshiftUrls(const std::optional<ProviderRecord>& provider, const QString& streamId, qint64 start,
                   qint64 stop, const std::optional<ProxyConfig>& proxy) {
    if (!provider || !provider->isXtream() || provider->username.isEmpty() || provider->password.isEmpty() ||
        streamId.isEmpty() || stop <= start)
        return {};
    // Ids may come with a "stream_" prefix that the panel's routes don't take: "stream_42" is sent
    // as "42".
    QString id = streamId;
    if (id.startsWith(QLatin1String("stream_")))
        id.remove(0, 7);
    const QString minutes = QString::number((stop - start + 59) / 60);
    const QString when = QDateTime::fromSecsSinceEpoch(start, Qt::UTC).toString(u"yyyy-MM-dd:HH-mm"_s);
    const QString base = withoutTrailingSlashes(provider->url);
    Urls urls;
    // User, password and id are encoded one by one before the slashes go between them, so the
    // route keeps its number of parts.
    urls.primary = base + u"/timeshift/"_s + encodeUriComponent(provider->username) + u'/' +
                   encodeUriComponent(provider->password) + u'/' + minutes + u'/' + when + u'/' +
                   encodeUriComponent(id) + u".ts"_s;
    urls.fallback = base + u"/streaming/timeshift.php?"_s +
                    formEncode({{u"username"_s, provider->username},
                                {u"password"_s, provider->password},
                                {u"stream"_s, id},
                                {u"start"_s, when},
                                {u"duration"_s, minutes}});
    // The proxy step comes last because it takes the complete address, query included.
    urls.primary = proxyStreamUrl(proxy, urls.primary);
    urls.fallback = proxyStreamUrl(proxy, urls.fallback);
    return urls;
}

} // namespace kelora::catchup
