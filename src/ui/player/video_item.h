#pragma once

#include "player/media_engine.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kelora {

class VideoRelay;
class UnderlayPainter;
class VideoStage;

// Draws a MediaEngine's video through mpv's OpenGL render API. The render context is made on the
// render thread when the item gets its framebuffer; mpv's redraw callback queues update().
// With `beneathScene` the video is drawn straight into the window before the scene, filling the
// window, instead of into a framebuffer the scene then copies: one full-window pass less per
// frame. Only for a video that fills the window with nothing opaque beneath it in the scene.
class VideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::MediaEngine* engine READ engine WRITE setEngine NOTIFY engineChanged FINAL)
    Q_PROPERTY(bool beneathScene READ beneathScene WRITE setBeneathScene NOTIFY beneathSceneChanged FINAL)

public:
    explicit VideoItem(QQuickItem* parent = nullptr);
    ~VideoItem() override;

    MediaEngine* engine() const { return m_engine; }
    void setEngine(MediaEngine* engine);

    bool beneathScene() const { return m_beneathScene; }
    void setBeneathScene(bool on);

    Renderer* createRenderer() const override;

signals:
    void engineChanged();
    void beneathSceneChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void releaseResources() override;

private:
    friend class VideoRenderer;
    void sendViewSize();
    void dropPainter();
    void updateClaim();

    QPointer<MediaEngine> m_engine;
    std::shared_ptr<VideoRelay> m_relay;
    bool m_beneathScene = false;
    QPointer<VideoStage> m_stage; // set while this item claims the window
    // Made and used on the render thread; handed back to it to be deleted.
    UnderlayPainter* m_painter = nullptr;
    QPointer<QQuickWindow> m_painterWindow;
};

} // namespace kelora
