#pragma once

#include <QString>

namespace kelora {

// Application identity and the per-user data directory derived from it. The version is the
// build's: platform/version.h.
namespace app {
inline constexpr const char* productName = "Kelora IPTV Player";
inline constexpr const char* identifier = "com.tovin.kelora";
} // namespace app

class AppPaths {
public:
    // The roaming per-user data folder joined with the identifier; KELORA_DATA_DIR replaces it.
    // Created on demand.
    static QString dataDir();
    static QString downloadsDir();
    // Where remote images (logos, posters) are kept between runs; not created here.
    static QString imageCacheDir();
    // The per-user cache folder joined with the identifier (never the data folder): what may be
    // thrown away at any time. The live player's time-shift buffer lives under it. Created on demand.
    static QString cacheDir();
    static QString timeShiftDir();
    static QString settingsFile(const QString& dataDir);
    static QString databaseFile(const QString& name);
};

} // namespace kelora
