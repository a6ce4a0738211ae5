/*
 * Hands QML the product name and version constants, converted from Latin-1 to QString.
 */
#include "app_info.h"

#include "platform/app_paths.h"
#include "platform/version.h"

namespace kelora {

QString AppInfo::name() {
    return QString::fromLatin1(app::productName);
}

QString AppInfo::version() {
    return QString::fromLatin1(app::version);
}

} // namespace kelora
