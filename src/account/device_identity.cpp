#include "device_identity.h"

#include "platform/settings.h"

#include <QUuid>

namespace kelora {

QString DeviceIdentity::deviceId(Settings& settings) {
    const QString stored = settings.deviceId();
    if (!stored.isEmpty() && stored != QLatin1String(forbiddenId))
        return stored;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    settings.setDeviceId(fresh);
    return fresh;
}

QString DeviceIdentity::platformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("Android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("iOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QStringLiteral("Web");
#endif
}

QString DeviceIdentity::deviceName(const QString& deviceId) {
    return platformName() + " - " + deviceId.left(8);
}

} // namespace kelora
