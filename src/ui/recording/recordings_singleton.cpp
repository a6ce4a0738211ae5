#include "recordings_singleton.h"

#include <QJSEngine>

namespace kelora::qml {

kelora::RecordingService* RecordingsSingleton::create(QQmlEngine*, QJSEngine*) {
    RecordingService* service = RecordingService::instance();
    if (!service) {
        static RecordingService* fallback = new RecordingService(nullptr);
        service = fallback;
    }
    // The application owns it: an engine must not delete it when it goes.
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

} // namespace kelora::qml
