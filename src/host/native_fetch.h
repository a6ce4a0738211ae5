#pragma once

#include "platform/result.h"

#include <QString>

namespace kelora {

// GET a document and return its body as UTF-8 text (invalid sequences replaced).
// Blocking; call from a worker thread.
Result<QString> fetchUrl(const QString& url, int timeoutMs = 120000);

} // namespace kelora
