#pragma once

#include "platform/result.h"

#include <QString>

namespace kelora {

class HostBridge;

// GET a document and return its body as UTF-8 text (invalid sequences replaced).
// Blocking; call from a worker thread.
Result<QString> fetchUrl(const QString& url, int timeoutMs = 120000);

// Registers fetch_url on a bridge.
void registerFetchCommands(HostBridge& bridge);

} // namespace kelora
