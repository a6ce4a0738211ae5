#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace kelora {

// HTTP headers a playlist entry asks for (User-Agent, Referer, ...), kept with the entry as a
// suffix of its URL: "url|User-Agent=a%20b&Referer=c", the form playlists themselves use. Whoever
// opens the URL (player, download, probe) takes the suffix off and sends the headers.
using StreamHeaders = QList<QPair<QString, QString>>;

struct SplitStreamUrl {
    QString url;
    StreamHeaders headers;
};

// Takes a header suffix off a URL. Both forms are read: "url|Name=v&Name=v" (values
// percent-encoded) and "url|Name=\"v\"|Name=\"v\"". A suffix holding anything but headers (an
// unknown name, a piece without "=", a control character in a value) leaves the URL whole.
SplitStreamUrl splitStreamUrl(const QString& url);

// The URL with the headers as its suffix, values percent-encoded ("|" in the URL itself as %7C,
// so that the suffix reads back); the URL alone without headers.
QString joinStreamUrl(const QString& url, const StreamHeaders& headers);

// No control character: it would end the header line it is sent in.
bool isSafeHeaderValue(QStringView value);

// The header's canonical name ("User-Agent", "Referer", "Origin", ...) when it is one an entry
// may carry, else empty text. "referrer" reads as "Referer".
QString streamHeaderName(QStringView name);

// The headers as an HTTP request carries them (HttpRequest::headers).
QList<QPair<QByteArray, QByteArray>> streamRequestHeaders(const StreamHeaders& headers);

} // namespace kelora
