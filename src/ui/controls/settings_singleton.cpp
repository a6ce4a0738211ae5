#include "settings_singleton.h"

#include <QJSEngine>
#include <QPointer>

namespace kelora {

namespace {
QPointer<Settings> g_instance;
}

void SettingsSingleton::setInstance(Settings* settings) {
    g_instance = settings;
}

Settings* SettingsSingleton::create(QQmlEngine*, QJSEngine*) {
    Settings* settings = g_instance.data();
    Q_ASSERT_X(settings, "Settings", "no Settings handed over before the QML that reads them");
    // The owner keeps them: an engine must not delete them when it goes.
    if (settings)
        QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
    return settings;
}

} // namespace kelora
