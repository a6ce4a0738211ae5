/*
 * Carries the providers' HTTP traffic and decides which requests go through the user's proxy.
 * readProxyConfig gathers the configuration from settings and credential store, and the proxy
 * functions turn an address into its proxied form, leaving https alone. Requests then leave either
 * by the host's native fetch or by sendWithClient, which runs a blocking transfer on another
 * thread and can cancel it from a timer. Failures come back as results for the caller to inspect.
 * setProxySettings has to be called before any proxy can take effect.
 */
#include "transport.h"

#include "host/http_client.h"
#include "host/native_fetch.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings.h"

#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

namespace kelora {

namespace {

std::atomic<bool> g_insideHost{true};
// Not owned: whoever sets it keeps the object alive for as long as requests may read it.
std::atomic<Settings*> g_proxySettings{nullptr};

const QString kHttp = QString::fromLatin1("http://");
const QString kHttps = QString::fromLatin1("https://");

// Transfers without a time-out of their own still end eventually.
constexpr int kSafetyLimitMs = 15 * 60 * 1000;

bool appliesTo(const ProxyConfig& proxy, const QString& url) {
    // An address already under the proxy is not wrapped a second time. The added slash keeps a
    // proxy base ending in ":80" from matching an address with ":8080". An https address fails the
    // first test, as its fifth character is 's', not ':'.
    return url.startsWith(kHttp) && !url.startsWith(proxy.url + QLatin1Char('/'));
}

} // namespace

bool isDesktopHost() {
    return g_insideHost.load();
}

namespace detail {
void setDesktopHostForTesting(bool inside) {
    // The switch is process-wide and stays until set again, so a test has to restore it.
    g_insideHost.store(inside);
}
} // namespace detail

QString formEncode(const QList<QPair<QString, QString>>& params) {
    static const char hex[] = "0123456789ABCDEF";
    const auto encode = [](const QString& text, QString& out) {
        for (const char ch : text.toUtf8()) {
            // char may be signed; without the cast a byte of a non-ASCII character could be
            // negative and index outside `hex`.
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                c == '-' || c == '.' || c == '_') {
                out.append(QLatin1Char(static_cast<char>(c)));
            } else if (c == ' ') {
                out.append(QLatin1Char('+'));
            } else {
                // The bytes of the UTF-8 form are escaped one by one: "é" is C3 A9 and becomes
                // "%C3%A9", while "a b&c" becomes "a+b%26c".
                out.append(QLatin1Char('%'));
                out.append(QLatin1Char(hex[c >> 4]));
                out.append(QLatin1Char(hex[c & 15]));
            }
        }
    };
    QString out;
    for (const auto& [name, value] : params) {
        // Empty output marks the first pair reliably, because each pair adds at least its '='.
        if (!out.isEmpty())
            out.append(QLatin1Char('&'));
        encode(name, out);
        out.append(QLatin1Char('='));
        encode(value, out);
    }
    return out;
}

QString withoutTrailingSlashes(QString text) {
    qsizetype n = text.size();
    // Text made of slashes alone ends up empty.
    while (n > 0 && text.at(n - 1) == QLatin1Char('/'))
        --n;
    text.truncate(n);
    return text;
}

QString normalizeServerUrl(const QString& server) {
    QString text = withoutTrailingSlashes(server.trimmed());
    // Without an http or https scheme the server is taken to speak https.
    if (!text.startsWith(kHttp) && !text.startsWith(kHttps))
        text.prepend(kHttps);
    const qsizetype sep = text.indexOf(QLatin1String("://"));
    if (sep < 0)
        return text;
    const qsizetype slash = text.indexOf(QLatin1Char('/'), sep + 3);
    return slash < 0 ? text : text.left(slash);
}

QString proxyRouteFor(const QString& url, const QString& otherRoute) {
    // The whole address is searched, query included, so a playlist type named in a parameter also
    // picks the playlist route.
    return url.contains(QLatin1String(".m3u8")) || url.contains(QLatin1String("mpegurl"))
               ? QString::fromLatin1("/proxy/m3u8")
               : otherRoute;
}

Result<QString> proxyToken(const ProxyConfig& config) {
    const QString plain = config.username + QLatin1Char(':') + config.password;
    for (const QChar c : plain)
        if (c.unicode() > 0xFF)
            return Result<QString>::fail(
                QString::fromLatin1("The proxy credentials contain characters that cannot be sent"));
    return Result<QString>::ok(QString::fromLatin1(plain.toLatin1().toBase64()));
}

void setProxySettings(Settings* settings) {
    // Null is allowed and means that no proxy is in use.
    g_proxySettings.store(settings);
}

QCoro::Task<std::optional<ProxyConfig>> readProxyConfig() {
    const Settings* settings = g_proxySettings.load();
    if (!settings)
        co_return std::nullopt;
    const QJsonValue stored = settings->proxyConfig();
    if (!stored.isObject())
        co_return std::nullopt;
    const QJsonObject o = stored.toObject();
    ProxyConfig config;
    config.url = o.value(QLatin1String("url")).toString();
    config.username = o.value(QLatin1String("username")).toString();
    // The settings hold only address and user name; the password comes from the credential store.
    const auto secret = co_await CredentialStore::read(QString::fromLatin1(Settings::proxyConfigKey));
    if (!secret)
        co_return std::nullopt;
    // A store that answers without a stored password gives an empty one, whereas a failed read
    // above counts as no proxy at all.
    config.password = secret.value().value_or(QString());
    co_return config;
}

Result<std::optional<ProxiedRequest>> proxiedRequest(const std::optional<ProxyConfig>& proxy,
                                                     const QString& url) {
    using R = Result<std::optional<ProxiedRequest>>;
    // Success without a value means "send it directly", which callers must tell apart from the
    // failure below.
    if (!proxy || !appliesTo(*proxy, url))
        return R::ok(std::nullopt);
    const auto token = proxyToken(*proxy);
    if (!token)
        return R::fail(token.error());
    ProxiedRequest p;
    // The original address becomes one encoded parameter, so its own '?' and '&' do not mix with
    // the proxy's query.
    p.url = proxy->url + proxyRouteFor(url, QString::fromLatin1("/proxy/fetch")) +
            QString::fromLatin1("?url=") + encodeUriComponent(url);
    p.encodedAuth = token.value();
    p.auth = QString::fromLatin1("Basic ") + p.encodedAuth;
    return R::ok(p);
}

QCoro::Task<Result<std::optional<ProxiedRequest>>> proxiedRequest(QString url) {
    const auto proxy = co_await readProxyConfig();
    co_return proxiedRequest(proxy, url);
}

QString proxyStreamUrl(const std::optional<ProxyConfig>& proxy, const QString& url) {
    if (url.isEmpty() || !url.startsWith(kHttp) || !proxy || !appliesTo(*proxy, url))
        return url;
    const auto token = proxyToken(*proxy);
    // There is no error channel here, so unsendable credentials fall back to the direct address,
    // where proxiedRequest would fail.
    if (!token)
        return url;
    // Only an address is returned, with no place for a header, so the token travels in the query.
    return proxy->url + proxyRouteFor(url, QString::fromLatin1("/proxy/stream")) +
           QString::fromLatin1("?url=") + encodeUriComponent(url) + QString::fromLatin1("&_auth=") +
           encodeUriComponent(token.value());
}

QCoro::Task<QString> proxyStreamUrl(QString url) {
    // Answers without touching settings or credential store when the proxy could not apply anyway.
    if (url.isEmpty() || !url.startsWith(kHttp))
        co_return url;
    const auto proxy = co_await readProxyConfig();
    co_return proxyStreamUrl(proxy, url);
}

namespace {

// Shared by the timer on the caller's side and the transfer on its own thread, hence the atomics
// and the shared pointer. timedOut is stored before cancel, so a transfer that sees the
// cancellation can also see its cause.
struct AbortState {
    std::atomic<bool> cancel{false};
    std::atomic<bool> bodyStarted{false};
    std::atomic<bool> timedOut{false};
};

// Blocks until the transfer ends, so it belongs on a worker thread. The body is collected through
// a callback that refers to locals of this function, which works because perform returns before
// they go away.
ClientOutcome performBlocking(const QString& url, const RequestOptions& options, int timeoutMs,
                              std::shared_ptr<AbortState> state) {
    QByteArray body;
    HttpRequest request;
    request.url = url;
    request.method = options.method;
    request.headers = options.headers;
    // Zero or less means the safety limit, 900000 ms.
    request.timeoutMs = timeoutMs > 0 ? timeoutMs : kSafetyLimitMs;
    request.readErrorBodies = true;
    request.outsideAddressesOnly = options.outsideAddressesOnly;
    request.cancel = &state->cancel;
    bool overLimit = false;
    request.onBody = [&body, &overLimit, state](const char* data, size_t size) {
        // The first bytes disarm the reply-wait timer, even when they already exceed the limit.
        state->bodyStarted.store(true);
        // Checked before appending, so `body` never grows past maxFetchBytes.
        if (body.size() + static_cast<qint64>(size) > maxFetchBytes) {
            overLimit = true;
            return false;
        }
        body.append(data, static_cast<qsizetype>(size));
        return true;
    };
    HttpResponse response = HttpClient::perform(request);
    ClientOutcome out;
    // Tested before the response, since stopping in the callback ends the transfer early and its
    // own error would hide the real reason.
    if (overLimit) {
        out.error = QString::fromLatin1("the body is larger than %1 bytes").arg(maxFetchBytes);
        return out;
    }
    if (!response.ok) {
        // A cancellation counts as a time-out only when the timer caused it.
        out.timedOut = response.timedOut || (response.canceled && state->timedOut.load());
        out.error = response.error;
        return out;
    }
    out.ok = true;
    out.reply.status = response.status;
    // Successful bodies were gathered by the callback; those of other statuses are taken from the
    // response.
    out.reply.body = isSuccess(response.status) ? std::move(body) : std::move(response.body);
    return out;
}

} // namespace

QCoro::Task<ClientOutcome> sendWithClient(QString url, RequestOptions options, int timeoutMs,
                                          int headerTimeoutMs) {
    auto state = std::make_shared<AbortState>();
    // The reply-wait timer lives in this frame, so it is cleared whatever the outcome.
    QTimer timer;
    if (headerTimeoutMs > 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [state] {
            // What is waited for is the first body data, not the headers. Once it has arrived,
            // only the overall limit can end the transfer.
            if (!state->bodyStarted.load()) {
                state->timedOut.store(true);
                state->cancel.store(true);
            }
        });
        timer.start(headerTimeoutMs);
    }
    // The worker gets copies of the address and options. Awaiting here, instead of handing the
    // task on, keeps the frame and its timer alive until the outcome is known.
    co_return co_await offThread(
        [url, options, timeoutMs, state] { return performBlocking(url, options, timeoutMs, state); });
}

QCoro::Task<Result<QString>> fetchText(QString url) {
    if (isDesktopHost())
        co_return co_await native::fetchText({url});
    // Two minutes for the whole download, with no separate wait for the first bytes.
    const ClientOutcome out = co_await sendWithClient(url, {}, 120000);
    if (!out.ok)
        co_return Result<QString>::fail(out.error);
    if (!isSuccess(out.reply.status))
        co_return Result<QString>::fail(
            QString::fromLatin1("HTTP %1 fetching %2").arg(out.reply.status).arg(url));
    co_return Result<QString>::ok(QString::fromUtf8(out.reply.body));
}

QCoro::Task<Result<HttpReply>> xtreamFetch(QString url, RequestOptions options, int timeoutMs) {
    const auto proxied = co_await proxiedRequest(url);
    // Even unsendable proxy credentials are reported as an unreachable panel here, not with their
    // own text.
    if (!proxied)
        co_return Result<HttpReply>::fail(provider_text::xtreamUnreachable);
    const std::optional<ProxiedRequest>& p = proxied.value();
    // Added to the caller's headers, which stay in place.
    if (p)
        options.headers.append({"Authorization", p->auth.toLatin1()});
    const QString target = p ? p->url : url;

    if (!p && isDesktopHost()) {
        // The host's native fetch with its own limits; a 2xx reply reads as 200, another keeps its
        // status so that a wrong login is not taken for an unreachable panel. The body is taken as
        // bytes: a catalogue reply runs to tens of megabytes, and as text it would be held twice
        // over before becoming bytes again.
        auto reply = co_await native::fetchReply({target, 120000, maxFetchBytes, replyPadding});
        if (!reply)
            co_return Result<HttpReply>::fail(provider_text::xtreamUnreachable);
        co_return Result<HttpReply>::ok(HttpReply{reply.value().status, std::move(reply.value().body)});
    }
    // timeoutMs limits only the wait for the first data. The download itself falls under the
    // safety limit, so a large catalogue that has begun to arrive is not cut off by it.
    ClientOutcome out = co_await sendWithClient(target, options, 0, timeoutMs);
    if (!out.ok)
        co_return Result<HttpReply>::fail(out.timedOut ? provider_text::xtreamTimedOut
                                                       : provider_text::xtreamUnreachable);
    co_return Result<HttpReply>::ok(std::move(out.reply));
}

QCoro::Task<Result<HttpReply>> proxyAwareFetch(QString url, RequestOptions options) {
    const auto proxy = co_await readProxyConfig();
    QString target = url;
    const QUrl parsed(url);
    if (proxy && parsed.isValid() && parsed.scheme() == QLatin1String("http")) {
        const auto token = proxyToken(*proxy);
        if (!token)
            co_return Result<HttpReply>::fail(token.error());
        target = proxy->url + proxyRouteFor(url, QString::fromLatin1("/proxy/fetch")) +
                 QString::fromLatin1("?url=") + encodeUriComponent(url);
        // Replaces the caller's headers altogether, so the proxy receives the authorization and
        // none of them.
        options.headers = {{"Authorization", "Basic " + token.value().toLatin1()}};
        // The connection now goes to the configured proxy, which may itself have a local address.
        options.outsideAddressesOnly = false;
    }
    ClientOutcome out = co_await sendWithClient(target, options, 0);
    if (!out.ok)
        co_return Result<HttpReply>::fail(out.error);
    co_return Result<HttpReply>::ok(std::move(out.reply));
}

} // namespace kelora
