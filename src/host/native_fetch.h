#pragma once

#include "platform/result.h"

#include <QByteArray>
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

// Registers fetch_url on a bridge.
void registerFetchCommands(HostBridge& bridge);

} // namespace kelora
