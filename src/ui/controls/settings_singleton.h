#pragma once

#include "platform/settings.h"

#include <QQmlEngine>

namespace kelora {

// The program's Settings as the QML singleton `Settings`. The owner of the Settings hands them
// over before it loads any QML that reads them, and keeps them alive as long as its engines.
struct SettingsSingleton {
    Q_GADGET
    QML_FOREIGN(kelora::Settings)
    QML_NAMED_ELEMENT(Settings)
    QML_SINGLETON
public:
    static void setInstance(Settings* settings);
    static Settings* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

} // namespace kelora
