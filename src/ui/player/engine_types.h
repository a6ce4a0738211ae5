#pragma once

#include "player/media_engine.h"
#include "player/time_shift.h"

#include <QtQml/qqml.h>

namespace kelora {

// The engine's states and enums in QML (MediaEngine.Playing, ...); engines come from the models.
struct MediaEngineForeign {
    Q_GADGET
    QML_FOREIGN(kelora::MediaEngine)
    QML_NAMED_ELEMENT(MediaEngine)
    QML_UNCREATABLE("Engines belong to the player models.")
};

struct TimeShiftForeign {
    Q_GADGET
    QML_FOREIGN(kelora::TimeShift)
    QML_NAMED_ELEMENT(TimeShift)
    QML_UNCREATABLE("Time-shift belongs to the live player model.")
};

} // namespace kelora
