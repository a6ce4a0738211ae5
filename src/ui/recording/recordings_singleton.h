#pragma once

#include "recording/recording_service.h"

#include <QtQml/qqml.h>

namespace kelora::qml {

// The recordings as the singleton `Recordings`: the application's service, or one kept in memory
// when none was made (screens loaded by tests).
struct RecordingsSingleton {
    Q_GADGET
    QML_FOREIGN(kelora::RecordingService)
    QML_NAMED_ELEMENT(Recordings)
    QML_SINGLETON
public:
    static kelora::RecordingService* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

} // namespace kelora::qml
