/*
 * Decides by scheme whether an address may be played, and encodes request headers as mpv options.
 * The scheme check is an allow-list: whatever matches neither a network scheme nor an accepted
 * local file gets a refusal text. Header values pass through mpvOptionValue() before they enter an
 * option.
 */
#include "stream_address.h"

#include "host/host_bridge.h"

#include <QSet>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

std::optional<QString> refusedStreamAddress(const QString& url) {
    static const QSet<QString> network = {"http", "https", "rtmp", "rtmps", "rtsp", "rtsps",
                                          "rtp",  "udp",   "mms",  "mmsh",  "mmst"};
    // The scheme as the URL grammar has it; provider URLs are often too lax for a strict parse.
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    // Lower case lets "HTTP:" match. A missing or leading colon leaves the scheme empty, which is
    // refused.
    QString scheme = colon > 0 ? url.left(colon).toLower() : QString();
    const bool wellFormed = !scheme.isEmpty() && scheme.at(0).isLetter() &&
                            std::all_of(scheme.cbegin(), scheme.cend(), [](QChar c) {
                                return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
                                       c == u'-' || c == u'.';
                            });
    if (!wellFormed)
        scheme.clear();
    if (network.contains(scheme))
        return std::nullopt;
    // A finished download plays from its local copy.
    if (scheme == QLatin1String("file") && HostBridge::localFileUrl(QUrl(url).toLocalFile()))
        return std::nullopt;
    const QString kind = scheme.isEmpty() ? u"this"_s : u"a \"%1:\""_s.arg(scheme);
    return u"%1 address is not a network stream and is not played"_s.arg(kind);
}

QString mpvOptionValue(const QString& value) {
    // The length counts UTF-8 bytes, not characters: "é,a" becomes "%4%é,a".
    return u"%%1%"_s.arg(value.toUtf8().size()) + value;
}

QStringList mpvHeaderOptions(const StreamHeaders& headers) {
    QStringList opts, fields;
    for (const auto& [name, value] : headers) {
        // These two have mpv options of their own, so their values may hold commas; any other
        // header with a comma is left out, since it would split into two fields.
        if (name == u"User-Agent")
            opts << u"user-agent="_s + mpvOptionValue(value);
        else if (name == u"Referer")
            opts << u"referrer="_s + mpvOptionValue(value);
        else if (!value.contains(u',')) // the field list is comma-separated
            fields << name + u": "_s + value;
    }
    if (!fields.isEmpty())
        opts << u"http-header-fields="_s + mpvOptionValue(fields.join(u','));
    return opts;
}

} // namespace kelora
