/*
 * Takes request headers off the end of a stream URL and puts them back on. splitStreamUrl cuts the
 * suffix into pieces, and readPiece accepts a piece only if its name and its decoded value pass
 * the checks below; one bad piece rejects the whole suffix. joinStreamUrl writes the form that
 * splitStreamUrl reads, and streamRequestHeaders converts the list for an HTTP request.
 */
#include "stream_headers.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

bool isToken(QStringView name) {
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return false;
    return true;
}

// One "Name=value" piece; quoted values are taken as written, others percent-decoded.
bool readPiece(QStringView piece, StreamHeaders& out) {
    const qsizetype eq = piece.indexOf(u'=');
    if (eq <= 0)
        return false;
    const QString name = streamHeaderName(piece.left(eq).trimmed());
    if (name.isEmpty())
        return false;
    QStringView raw = piece.mid(eq + 1).trimmed();
    QString value;
    // The size test keeps a single quote from counting as both the opening and the closing one.
    if (raw.size() >= 2 && raw.front() == u'"' && raw.back() == u'"')
        value = raw.mid(1, raw.size() - 2).toString();
    else
        value = QUrl::fromPercentEncoding(raw.toUtf8());
    // Checked after decoding, because "%0D%0A" becomes a line break only then.
    if (!isSafeHeaderValue(value))
        return false;
    // A repeated header keeps its first position but takes the last value.
    for (auto& [known, v] : out)
        if (known == name) {
            v = value;
            return true;
        }
    out.append({name, value});
    return true;
}

} // namespace

bool isSafeHeaderValue(QStringView value) {
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

QString streamHeaderName(QStringView name) {
    if (!isToken(name))
        return {};
    static const char* const known[] = {"User-Agent",    "Referer", "Origin",         "Cookie",
                                        "Authorization", "Accept",  "Accept-Language"};
    if (name.compare(u"referrer", Qt::CaseInsensitive) == 0)
        return u"Referer"_s;
    for (const char* k : known)
        if (name.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(k);
    if (name.startsWith(u"x-", Qt::CaseInsensitive))
        return name.toString();
    return {};
}

SplitStreamUrl splitStreamUrl(const QString& url) {
    const qsizetype pipe = url.indexOf(u'|');
    if (pipe < 0)
        return {url, {}};
    StreamHeaders headers;
    // Pieces are cut at "|" and, outside quotes, at "&".
    const QStringView suffix = QStringView(url).mid(pipe + 1);
    qsizetype from = 0;
    bool quoted = false;
    // Runs one step past the end so that the last piece is closed by the same branch; end is
    // tested first, so suffix[i] is not read there.
    for (qsizetype i = 0; i <= suffix.size(); ++i) {
        const bool end = i == suffix.size();
        if (!end && suffix[i] == u'"')
            quoted = !quoted;
        if (end || (!quoted && (suffix[i] == u'|' || suffix[i] == u'&'))) {
            const QStringView piece = suffix.mid(from, i - from);
            if (!piece.trimmed().isEmpty() && !readPiece(piece, headers))
                return {url, {}};
            from = i + 1;
        }
    }
    // An unclosed quote also leaves the URL whole.
    if (quoted || headers.isEmpty())
        return {url, {}};
    return {url.left(pipe), std::move(headers)};
}

QString joinStreamUrl(const QString& url, const StreamHeaders& headers) {
    if (headers.isEmpty())
        return url;
    QString out = url;
    out.replace(u'|', u"%7C"_s);
    QChar sep = u'|';
    for (const auto& [name, value] : headers) {
        // Encoding turns "&" in a value into "%26", so it cannot be read as a separator.
        out += sep + name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        sep = u'&';
    }
    return out;
}

QList<QPair<QByteArray, QByteArray>> streamRequestHeaders(const StreamHeaders& headers) {
    QList<QPair<QByteArray, QByteArray>> out;
    // Values are checked again because the list need not come from splitStreamUrl; a failing
    // header is left out and the others are kept.
    for (const auto& [name, value] : headers)
        if (isSafeHeaderValue(value))
            out.append({name.toLatin1(), value.toUtf8()});
    return out;
}

} // namespace kelora
