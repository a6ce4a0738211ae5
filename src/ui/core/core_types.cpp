#include "core_types.h"

#include <QJSEngine>

namespace kelora::qml {

kelora::ReminderService* RemindersSingleton::create(QQmlEngine*, QJSEngine*) {
    ReminderService* service = ReminderService::instance();
    if (!service) {
        static ReminderService* fallback = new ReminderService(nullptr, nullptr);
        service = fallback;
    }
    // The application owns it: an engine must not delete it when it goes.
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

} // namespace kelora::qml
