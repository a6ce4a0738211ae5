#include "native_fetch.h"

#include "host_bridge.h"
#include "http_client.h"
#include "http_status.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace kelora {

Result<QString> fetchUrl(const QString& url, int timeoutMs, qint64 maxBytes) {
    if (const Status ready = HttpClient::init(); !ready)
        return Result<QString>::fail(u"Failed to build HTTP client: "_s + ready.error());
    const QString tooLarge =
        u"Failed to read response body: the body is larger than %1 bytes"_s.arg(maxBytes);
    // The body is decoded as it arrives, so the bytes are never held beside the text.
    QString text;
    QStringDecoder decoder(QStringDecoder::Utf8);
    qint64 received = 0;
    bool overLimit = false;
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.onHeaders = [&](int status, const HttpHeaders& headers) {
        if (!isSuccess(status))
            return true;
        bool known = false;
        const qint64 length = headers.value("content-length").value_or(QByteArray()).toLongLong(&known);
        if (known && length > maxBytes) {
            overLimit = true;
            return false;
        }
        if (known && length > 0)
            text.reserve(length);
        return true;
    };
    request.onBody = [&](const char* data, size_t size) {
        received += static_cast<qint64>(size);
        if (received > maxBytes) {
            overLimit = true;
            return false;
        }
        text.append(decoder.decode(QByteArrayView(data, static_cast<qsizetype>(size))));
        return true;
    };
    const HttpResponse reply = HttpClient::perform(request);
    if (overLimit)
        return Result<QString>::fail(tooLarge);
    if (reply.ok && !isSuccess(reply.status))
        return Result<QString>::fail(u"HTTP %1 from %2"_s.arg(httpStatusText(reply.status), url));
    if (!reply.ok) {
        // Once a 2xx header block has arrived, a failure belongs to reading the body.
        if (reply.headersDone && isSuccess(reply.status))
            return Result<QString>::fail(u"Failed to read response body: "_s + reply.error);
        return Result<QString>::fail(u"Failed to fetch %1: %2"_s.arg(url, reply.error));
    }
    text.append(decoder.decode(QByteArrayView())); // an incomplete sequence at the end
    text.squeeze();
    return Result<QString>::ok(std::move(text));
}

Result<QByteArray> fetchUrlBytes(const QString& url, int timeoutMs, qint64 maxBytes, qsizetype padding) {
    if (const Status ready = HttpClient::init(); !ready)
        return Result<QByteArray>::fail(u"Failed to build HTTP client: "_s + ready.error());
    const QString tooLarge =
        u"Failed to read response body: the body is larger than %1 bytes"_s.arg(maxBytes);
    QByteArray body;
    bool overLimit = false;
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.onHeaders = [&](int status, const HttpHeaders& headers) {
        if (!isSuccess(status))
            return true;
        bool known = false;
        const qint64 length = headers.value("content-length").value_or(QByteArray()).toLongLong(&known);
        if (known && length > maxBytes) {
            overLimit = true;
            return false;
        }
        if (known && length > 0)
            body.reserve(length + padding);
        return true;
    };
    request.onBody = [&](const char* data, size_t size) {
        if (body.size() + static_cast<qint64>(size) > maxBytes) {
            overLimit = true;
            return false;
        }
        body.append(data, static_cast<qsizetype>(size));
        return true;
    };
    const HttpResponse reply = HttpClient::perform(request);
    if (overLimit)
        return Result<QByteArray>::fail(tooLarge);
    if (reply.ok && !isSuccess(reply.status))
        return Result<QByteArray>::fail(u"HTTP %1 from %2"_s.arg(httpStatusText(reply.status), url));
    if (!reply.ok) {
        if (reply.headersDone && isSuccess(reply.status))
            return Result<QByteArray>::fail(u"Failed to read response body: "_s + reply.error);
        return Result<QByteArray>::fail(u"Failed to fetch %1: %2"_s.arg(url, reply.error));
    }
    // Invalid sequences become U+FFFD, as in the text fetchUrl gives.
    if (!body.isValidUtf8())
        body = QString::fromUtf8(body).toUtf8();
    if (body.data_ptr().freeSpaceAtEnd() < padding)
        body.reserve(body.size() + padding);
    return Result<QByteArray>::ok(std::move(body));
}

void registerFetchCommands(HostBridge& bridge) {
    bridge.registerCommand({"fetch_url", {{"url"}}, CommandSpec::Runs::Worker, [](const QJsonObject& a) {
                                auto r = fetchUrl(a.value("url").toString());
                                return r ? CommandResult::ok(r.value()) : CommandResult::fail(r.error());
                            }});
}

} // namespace kelora
