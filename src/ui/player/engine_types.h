#pragma once

#include "player/media_engine.h"

#include <QtQml/qqml.h>

namespace kelora {

// The engine's states and enums in QML (MediaEngine.Playing, ...); engines come from the models.
struct MediaEngineForeign {
    Q_GADGET
    QML_FOREIGN(kelora::MediaEngine)
    QML_NAMED_ELEMENT(MediaEngine)
    QML_UNCREATABLE("Engines belong to the player models.")
};

} // namespace kelora
