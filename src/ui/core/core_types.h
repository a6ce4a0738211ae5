#pragma once

#include "account/session_controller.h"
#include "desktop/reminders.h"
#include "host/host_bridge.h"
#include "loader/main_data_model.h"

#include <QtQml/qqml.h>

// The core services as QML types, so that screens can declare them as typed properties and the
// QML tooling knows the view models' properties of these types. They are created in C++ only.
namespace kelora::qml {

struct SessionControllerForeign {
    Q_GADGET
    QML_FOREIGN(kelora::SessionController)
    QML_NAMED_ELEMENT(SessionController)
    QML_UNCREATABLE("created by the application")
};

struct HostBridgeForeign {
    Q_GADGET
    QML_FOREIGN(kelora::HostBridge)
    QML_NAMED_ELEMENT(HostBridge)
    QML_UNCREATABLE("created by the application")
};

struct MainDataModelForeign {
    Q_GADGET
    QML_FOREIGN(kelora::MainDataModel)
    QML_NAMED_ELEMENT(MainDataModel)
    QML_UNCREATABLE("created by the application")
};

// The programme reminders as the singleton `Reminders`: the application's service, or one kept
// in memory when none was made (screens loaded by tests).
struct RemindersSingleton {
    Q_GADGET
    QML_FOREIGN(kelora::ReminderService)
    QML_NAMED_ELEMENT(Reminders)
    QML_SINGLETON
public:
    static kelora::ReminderService* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

} // namespace kelora::qml
