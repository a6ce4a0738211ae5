#pragma once

#include "platform/result.h"

#include <QString>

namespace kelora {

// Checks that a media URL may be downloaded: absolute http(s) with a host that is neither a
// local name nor a private or reserved address literal. Fails with the rejection text.
Status validateDownloadUrl(const QString& url);

} // namespace kelora
