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
    static QString settingsFile(const QString& dataDir);
    static QString databaseFile(const QString& name);
};

} // namespace kelora
