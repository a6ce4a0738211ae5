#pragma once

#include <QString>
#include <optional>

namespace kelora {

// Checks that a media URL may be downloaded: absolute http(s) with a host that is neither a
// local name nor a private or reserved address literal. Returns the rejection text, or nullopt.
std::optional<QString> validateDownloadUrl(const QString& url);

} // namespace kelora
