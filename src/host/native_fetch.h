#pragma once

#include "platform/result.h"

#include <QString>

namespace kelora {

class HostBridge;

// Bodies above this fail: more than the biggest real playlists and guides, far less than memory.
inline constexpr qint64 maxFetchBytes = 512LL * 1024 * 1024;

// GET a document and return its body as UTF-8 text (invalid sequences replaced).
// Blocking; call from a worker thread.
Result<QString> fetchUrl(const QString& url, int timeoutMs = 120000, qint64 maxBytes = maxFetchBytes);

// Registers fetch_url on a bridge.
void registerFetchCommands(HostBridge& bridge);

} // namespace kelora
