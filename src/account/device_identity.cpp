/*
 * Gives this installation a lasting id and a readable device name, creating and storing the id the
 * first time one is needed.
 */
#include "device_identity.h"

#include "platform/settings.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace kelora {

QString DeviceIdentity::deviceId(Settings& settings) {
    const QString stored = settings.deviceId();
    // The shared id counts as missing, so such an installation gets its own.
    if (!stored.isEmpty() && stored != QLatin1String(forbiddenId))
        return stored;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    settings.setDeviceId(fresh);
    return fresh;
}

QString DeviceIdentity::platformName() {
#if defined(Q_OS_WIN)
    return u"Windows"_s;
#elif defined(Q_OS_MACOS)
    return u"macOS"_s;
#elif defined(Q_OS_ANDROID)
    return u"Android"_s;
#elif defined(Q_OS_IOS)
    return u"iOS"_s;
#elif defined(Q_OS_LINUX)
    return u"Linux"_s;
#else
    return u"Web"_s;
#endif
}

QString DeviceIdentity::deviceName(const QString& deviceId) {
    // An id starting 3f2a9c10 on Windows gives "Windows - 3f2a9c10".
    return platformName() + " - " + deviceId.left(8);
}

} // namespace kelora
