#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

class Settings;

// How the program reaches IPTV providers: the host's native fetch or its own HTTP client, the
// optional user-configured stream proxy, server-address normalisation and the Xtream request
// time-out with its fixed error texts.
//
// No function here logs anything: the URLs it handles carry provider credentials or proxy tokens.

namespace provider_text {
inline const QString xtreamTimedOut = u"Xtream request timed out. Check server URL and try again."_s;
inline const QString xtreamUnreachable = u"Cannot reach Xtream Codes server. Check the URL and try again."_s;
} // namespace provider_text

// The stream proxy: the settings' proxyConfig holds {url, username}; the password lives in the
// credential store under the settings key's name (Settings::proxyConfigKey).
struct ProxyConfig {
    QString url; // base URL, routes are appended directly
    QString username;
    QString password;
};

// A provider request rewritten to go through the proxy.
struct ProxiedRequest {
    QString url;         // "{proxy}/proxy/m3u8|fetch?url=..."
    QString auth;        // Authorization header value: "Basic {token}"
    QString encodedAuth; // the token alone
};

struct RequestOptions {
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    // For an address on an outside party's word (HttpRequest::outsideAddressesOnly). Through the
    // stream proxy the connection reaches the proxy, so it does not apply there.
    bool outsideAddressesOnly = false;
};

// Spare capacity kept after reply bodies, for readers that look a little past the end (simdjson
// needs 64 bytes).
inline constexpr qsizetype replyPadding = 64;

// A complete HTTP reply of any status.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// True when running inside the desktop host, which this program always does.
bool isDesktopHost();

// The body of a URL as text. Inside the host: the native fetch (the `fetch_url` command's), whose
// error passes on unchanged. Otherwise: the program's own client, 120 s limit, "HTTP {status} fetching {url}"
// for a status outside 2xx.
QCoro::Task<Result<QString>> fetchText(QString url);

// The settings the proxy configuration is read from; the owner sets them (the app and kelora-cli
// the user's, tests their own). Without any there is no proxy.
void setProxySettings(Settings* settings);

// The configured proxy, re-read on every call; none when the entry is missing, not JSON or cannot
// be read.
QCoro::Task<std::optional<ProxyConfig>> readProxyConfig();

// "Basic " token of the proxy credentials; fails when a character does not fit in one byte.
Result<QString> proxyToken(const ProxyConfig& config);

// The proxied form of an API request URL, or none when the proxy does not apply (no proxy, not
// "http://", or already addressed to the proxy). Fails when the token cannot be formed.
Result<std::optional<ProxiedRequest>> proxiedRequest(const std::optional<ProxyConfig>& proxy,
                                                     const QString& url);
QCoro::Task<Result<std::optional<ProxiedRequest>>> proxiedRequest(QString url);

// "scheme://host[:port]" of a server address as typed or stored.
QString normalizeServerUrl(const QString& server);

// A request to an Xtream Codes panel. Proxied requests go through the program's own client with
// the Authorization header; others through the host's native fetch (a 2xx reply then reads as
// status 200). Bodies of other statuses are cut at HttpRequest::maxErrorBodyBytes. The time-out covers the
// wait for the reply, not the reading of its body. Errors: provider_text::xtreamTimedOut,
// provider_text::xtreamUnreachable.
QCoro::Task<Result<HttpReply>> xtreamFetch(QString url, RequestOptions options = {}, int timeoutMs = 30000);

// A guide request through the proxy when one is configured and the URL is plain HTTP; the reply
// of any status. No time-out.
QCoro::Task<Result<HttpReply>> proxyAwareFetch(QString url, RequestOptions options = {});

// The URL to hand to the player: proxied through "/proxy/m3u8" or "/proxy/stream" with the token
// in `_auth` when a proxy applies, else unchanged.
QString proxyStreamUrl(const std::optional<ProxyConfig>& proxy, const QString& url);
QCoro::Task<QString> proxyStreamUrl(QString url);

// The route the proxy serves a URL on: "/proxy/m3u8" for HLS playlists, else `otherRoute`.
QString proxyRouteFor(const QString& url, const QString& otherRoute);

// JavaScript's encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as UTF-8 %XX.
inline QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}
// application/x-www-form-urlencoded of name/value pairs in order (spaces as "+").
QString formEncode(const QList<QPair<QString, QString>>& params);
// The text without any trailing "/".
QString withoutTrailingSlashes(QString text);

// Sends a request with the program's own HTTP client on a worker thread. `timeoutMs` aborts the
// whole transfer; `headerTimeoutMs` (when > 0) aborts only while no body has arrived yet.
struct ClientOutcome {
    bool ok = false; // a reply arrived (any status)
    bool timedOut = false;
    HttpReply reply;
    QString error;
};
QCoro::Task<ClientOutcome> sendWithClient(QString url, RequestOptions options, int timeoutMs,
                                          int headerTimeoutMs = 0);

namespace detail {
// Lets tests exercise the paths taken outside the desktop host.
void setDesktopHostForTesting(bool inside);
} // namespace detail

} // namespace kelora
