#pragma once

#include "player/media_engine.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kelora {

class VideoRelay;

// Draws a MediaEngine's video through mpv's OpenGL render API. The render context is made on the
// render thread when the item gets its framebuffer; mpv's redraw callback queues update().
class VideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::MediaEngine* engine READ engine WRITE setEngine NOTIFY engineChanged FINAL)

public:
    explicit VideoItem(QQuickItem* parent = nullptr);
    ~VideoItem() override;

    MediaEngine* engine() const { return m_engine; }
    void setEngine(MediaEngine* engine);

    Renderer* createRenderer() const override;

signals:
    void engineChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    friend class VideoRenderer;
    void sendViewSize();

    QPointer<MediaEngine> m_engine;
    std::shared_ptr<VideoRelay> m_relay;
};

} // namespace kelora
