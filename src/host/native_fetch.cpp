/*
 * Downloads a document with a size-limited GET and returns it as text, as UTF-8 bytes, or together
 * with its status. fetchLimited makes the request and turns the outcome into a Status; the three
 * fetch functions differ in the callbacks they hand it and in how they finish the body. They
 * block, so the coroutines in native run them on the io pool, while fetch_url offers the text form
 * to the bridge.
 */
#include "native_fetch.h"

#include "host_bridge.h"
#include "http_client.h"
#include "http_status.h"
#include "platform/async.h"

#include <QStringDecoder>
#include <functional>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

// One GET under the byte limit: `reserve` hears a known body length, `append` gets the body as it
// arrives. The error texts are those of fetch_url.
Status fetchLimited(const QString& url, int timeoutMs, qint64 maxBytes,
                    const std::function<void(qint64)>& reserve,
                    const std::function<void(const char*, size_t)>& append,
                    FetchedReply* errorReply = nullptr) {
    // perform() would call this as well; asking first gives a setup failure its own error text.
    if (const Status ready = HttpClient::init(); !ready)
        return Status::fail(u"Failed to build HTTP client: "_s + ready.error());
    qint64 received = 0;
    bool overLimit = false;
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.readErrorBodies = errorReply != nullptr;
    request.onHeaders = [&](int status, const HttpHeaders& headers) {
        // The limit and the reservation concern 2xx bodies only; the client caps error bodies
        // itself.
        if (!isSuccess(status))
            return true;
        bool known = false;
        // A missing or malformed length leaves known false, and then only the count in onBody
        // enforces the limit.
        const qint64 length = headers.value("content-length").value_or(QByteArray()).toLongLong(&known);
        if (known && length > maxBytes) {
            overLimit = true;
            return false;
        }
        if (known && length > 0)
            reserve(length);
        return true;
    };
    request.onBody = [&](const char* data, size_t size) {
        // Counted before appending, so the receiver never gets more than maxBytes in total. A body
        // of exactly maxBytes passes.
        received += static_cast<qint64>(size);
        if (received > maxBytes) {
            overLimit = true;
            return false;
        }
        append(data, size);
        return true;
    };
    const HttpResponse reply = HttpClient::perform(request);
    // Tested before the reply, which would describe this stop only as "transfer stopped".
    if (overLimit)
        return Status::fail(
            u"Failed to read response body: the body is larger than %1 bytes"_s.arg(maxBytes));
    // With errorReply given, an error status is a result and not a failure; the caller recognises
    // it by the filled-in status.
    if (reply.ok && !isSuccess(reply.status) && errorReply) {
        *errorReply = {reply.status, reply.body};
        return okStatus();
    }
    if (reply.ok && !isSuccess(reply.status))
        return Status::fail(u"HTTP %1 from %2"_s.arg(httpStatusText(reply.status), url));
    if (!reply.ok) {
        // Once a 2xx header block has arrived, a failure belongs to reading the body.
        if (reply.headersDone && isSuccess(reply.status))
            return Status::fail(u"Failed to read response body: "_s + reply.error);
        return Status::fail(u"Failed to fetch %1: %2"_s.arg(url, reply.error));
    }
    return okStatus();
}

} // namespace

Result<QString> fetchUrl(const QString& url, int timeoutMs, qint64 maxBytes) {
    // The body is decoded as it arrives, so the bytes are never held beside the text.
    QString text;
    // The decoder keeps its state between chunks: a character whose bytes C3 A9 arrive in two
    // chunks still becomes one "é".
    QStringDecoder decoder(QStringDecoder::Utf8);
    const Status done = fetchLimited(
        url, timeoutMs, maxBytes, [&](qint64 length) { text.reserve(length); },
        [&](const char* data, size_t size) {
            text.append(decoder.decode(QByteArrayView(data, static_cast<qsizetype>(size))));
        });
    if (!done)
        return Result<QString>::fail(done.error());
    text.append(decoder.decode(QByteArrayView())); // an incomplete sequence at the end
    // The reservation allowed one UTF-16 unit per byte, which is more than non-ASCII text needs:
    // "€" takes three bytes but one unit. This returns the surplus.
    text.squeeze();
    return Result<QString>::ok(std::move(text));
}

Result<QByteArray> fetchUrlBytes(const QString& url, int timeoutMs, qint64 maxBytes, qsizetype padding) {
    QByteArray body;
    // Reserving body and padding together avoids a second allocation and copy at the end when the
    // length is known.
    const Status done = fetchLimited(
        url, timeoutMs, maxBytes, [&](qint64 length) { body.reserve(length + padding); },
        [&](const char* data, size_t size) { body.append(data, static_cast<qsizetype>(size)); });
    if (!done)
        return Result<QByteArray>::fail(done.error());
    // Invalid sequences become U+FFFD, as in the text fetchUrl gives.
    if (!body.isValidUtf8())
        body = QString::fromUtf8(body).toUtf8();
    // The room can be missing when no length was announced or when the repair above made a new
    // array; one invalid byte grows to the three bytes of U+FFFD.
    if (body.data_ptr().freeSpaceAtEnd() < padding)
        body.reserve(body.size() + padding);
    return Result<QByteArray>::ok(std::move(body));
}

Result<FetchedReply> fetchUrlReply(const QString& url, int timeoutMs, qint64 maxBytes, qsizetype padding) {
    FetchedReply error;
    QByteArray body;
    const Status done = fetchLimited(
        url, timeoutMs, maxBytes, [&](qint64 length) { body.reserve(length + padding); },
        [&](const char* data, size_t size) { body.append(data, static_cast<qsizetype>(size)); }, &error);
    if (!done)
        return Result<FetchedReply>::fail(done.error());
    // The status is still 0 after a 2xx reply, so any other value means an error reply. Its body
    // is passed on as received, without UTF-8 repair or padding.
    if (error.status != 0)
        return Result<FetchedReply>::ok(std::move(error));
    if (!body.isValidUtf8())
        body = QString::fromUtf8(body).toUtf8();
    if (body.data_ptr().freeSpaceAtEnd() < padding)
        body.reserve(body.size() + padding);
    // fetchLimited does not hand back which 2xx status arrived, so each of them is given as 200.
    return Result<FetchedReply>::ok(FetchedReply{200, std::move(body)});
}

namespace native {

// The request is taken by value and copied into the task, so the pool thread does not depend on
// the caller's variables.
QCoro::Task<Result<QString>> fetchText(FetchRequest r) {
    co_return co_await runOn(Pool::Io, [r] { return fetchUrl(r.url, r.timeoutMs, r.maxBytes); });
}

QCoro::Task<Result<QByteArray>> fetchBytes(FetchRequest r) {
    co_return co_await runOn(Pool::Io,
                             [r] { return fetchUrlBytes(r.url, r.timeoutMs, r.maxBytes, r.padding); });
}

QCoro::Task<Result<FetchedReply>> fetchReply(FetchRequest r) {
    co_return co_await runOn(Pool::Io,
                             [r] { return fetchUrlReply(r.url, r.timeoutMs, r.maxBytes, r.padding); });
}

} // namespace native

void registerFetchCommands(HostBridge& bridge) {
    // The argument spec names only the key, so url is a required text by ArgSpec's defaults; time
    // and size limits are fetchUrl's own.
    bridge.registerCommand({"fetch_url", {{"url"}}, CommandSpec::Runs::Worker, [](const QJsonObject& a) {
                                auto r = fetchUrl(a.value("url").toString());
                                return r ? CommandResult::ok(r.value()) : CommandResult::fail(r.error());
                            }});
}

} // namespace kelora
