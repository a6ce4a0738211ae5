#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace kelora {

class HostBridge;

// Bodies above this fail: more than the biggest real playlists and guides, far less than memory.
inline constexpr qint64 maxFetchBytes = 512LL * 1024 * 1024;

// GET a document and return its body as UTF-8 text (invalid sequences replaced).
// Blocking; call from a worker thread.
Result<QString> fetchUrl(const QString& url, int timeoutMs = 120000, qint64 maxBytes = maxFetchBytes);

// The same request with the body as UTF-8 bytes, for bodies that are read as bytes anyway: the text
// fetchUrl would give, encoded, without ever holding it as text. Capacity for `padding` more bytes
// is reserved after the body.
Result<QByteArray> fetchUrlBytes(const QString& url, int timeoutMs = 120000, qint64 maxBytes = maxFetchBytes,
                                 qsizetype padding = 0);

// The same request answered with any status: a 2xx body as fetchUrlBytes gives it, another
// status with the first HttpRequest::maxErrorBodyBytes of its body.
struct FetchedReply {
    int status = 0;
    QByteArray body;
};
Result<FetchedReply> fetchUrlReply(const QString& url, int timeoutMs = 120000,
                                   qint64 maxBytes = maxFetchBytes, qsizetype padding = 0);

// The fetches above for the app: typed, as coroutines. The request runs on the io pool and the
// caller resumes on its own thread; the body is never wrapped in JSON.
struct FetchRequest {
    QString url;
    int timeoutMs = 120000;
    qint64 maxBytes = maxFetchBytes;
    qsizetype padding = 0; // spare capacity after a body of bytes
};
namespace native {
QCoro::Task<Result<QString>> fetchText(FetchRequest request);
QCoro::Task<Result<QByteArray>> fetchBytes(FetchRequest request);
QCoro::Task<Result<FetchedReply>> fetchReply(FetchRequest request);
} // namespace native

// Registers fetch_url on a bridge: the adapter over fetchUrl behind `kelora-cli invoke`.
void registerFetchCommands(HostBridge& bridge);

} // namespace kelora
