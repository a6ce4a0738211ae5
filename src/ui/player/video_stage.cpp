/*
 * Counts the claims of video items drawing beneath the scene, one count per QML engine, and
 * signals only when it leaves or returns to zero; a surplus unclaim() is ignored.
 */
#include "video_stage.h"

#include <QQmlEngine>

namespace kelora {

VideoStage* VideoStage::of(const QObject* item) {
    QQmlEngine* engine = qmlEngine(item);
    if (!engine)
        return nullptr;
    static const int type = qmlTypeId("Kelora.Player", 1, 0, "VideoStage");
    return engine->singletonInstance<VideoStage*>(type);
}

void VideoStage::claim() {
    if (++m_claims == 1)
        emit videoFillsWindowChanged();
}

void VideoStage::unclaim() {
    if (m_claims > 0 && --m_claims == 0)
        emit videoFillsWindowChanged();
}

} // namespace kelora
