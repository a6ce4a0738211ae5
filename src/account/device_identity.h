#pragma once

#include <QString>

namespace kelora {

class Settings;

// This installation's identity on the account: a random UUID kept in the settings (deviceId),
// the platform name and the device name built from both.
class DeviceIdentity {
public:
    // An id that was once shipped to many installations: never used as a device id.
    static constexpr const char* forbiddenId = "5da8cb74-a335-4ffb-b985-d79764b6f6b6";

    // Read at every use; a missing or forbidden id is replaced by a fresh one, stored first.
    static QString deviceId(Settings& settings);
    static QString platformName();
    // "{platform} - {first 8 characters of the id}"
    static QString deviceName(const QString& deviceId);
};

} // namespace kelora
