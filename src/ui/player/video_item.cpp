#include "video_item.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <mpv/render_gl.h>

namespace kelora {

// Lives on the UI thread and outlives both the item and its renderer, so that calls queued from
// the render thread and from mpv's callback never reach a destroyed item or engine.
class VideoRelay : public QObject {
public:
    QPointer<VideoItem> item;
    QPointer<MediaEngine> engine;

    void requestUpdate() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (item)
                    item->update();
            },
            Qt::QueuedConnection);
    }
    void renderReady(mpv_handle* handle, bool ready) {
        QMetaObject::invokeMethod(
            this,
            [this, handle, ready] {
                if (engine && engine->handle().get() == handle)
                    engine->setRenderReady(ready);
            },
            Qt::QueuedConnection);
    }
    void frameRendered(mpv_handle* handle) {
        QMetaObject::invokeMethod(
            this,
            [this, handle] {
                if (engine && engine->handle().get() == handle)
                    engine->reportFrameRendered();
            },
            Qt::QueuedConnection);
    }
};

namespace {
void* procAddress(void*, const char* name) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(QByteArray(name))) : nullptr;
}
void onRedraw(void* relay) {
    static_cast<VideoRelay*>(relay)->requestUpdate();
}
} // namespace

class VideoRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit VideoRenderer(std::shared_ptr<VideoRelay> relay) : m_relay(std::move(relay)) {}
    ~VideoRenderer() override { release(); }

    // The UI thread waits while this runs: the item may be read.
    void synchronize(QQuickFramebufferObject* item) override {
        auto* video = static_cast<VideoItem*>(item);
        std::shared_ptr<mpv_handle> wanted = video->m_engine ? video->m_engine->handle() : nullptr;
        if (wanted != m_mpv) {
            release();
            m_mpv = std::move(wanted);
            if (m_mpv && framebufferObject())
                createContext();
        }
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        if (m_mpv && !m_ctx)
            createContext();
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        return new QOpenGLFramebufferObject(size, format);
    }

    void render() override {
        QOpenGLFramebufferObject* fbo = framebufferObject();
        if (!m_ctx || !fbo)
            return;
        const bool frame = mpv_render_context_update(m_ctx) & MPV_RENDER_UPDATE_FRAME;
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_ctx, params);
        QQuickOpenGLUtils::resetOpenGLState();
        if (frame)
            m_relay->frameRendered(m_mpv.get());
    }

private:
    void createContext() {
        mpv_opengl_init_params gl{procAddress, nullptr};
        int advanced = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_ctx, m_mpv.get(), params) < 0) {
            m_ctx = nullptr;
            return;
        }
        mpv_render_context_set_update_callback(m_ctx, onRedraw, m_relay.get());
        m_relay->renderReady(m_mpv.get(), true);
    }
    void release() {
        if (m_ctx) {
            mpv_render_context_free(m_ctx); // no callback runs after this
            m_ctx = nullptr;
            m_relay->renderReady(m_mpv.get(), false);
        }
        m_mpv.reset();
    }

    std::shared_ptr<VideoRelay> m_relay;
    std::shared_ptr<mpv_handle> m_mpv;
    mpv_render_context* m_ctx = nullptr;
};

VideoItem::VideoItem(QQuickItem* parent)
    : QQuickFramebufferObject(parent), m_relay(new VideoRelay, [](VideoRelay* r) { r->deleteLater(); }) {
    m_relay->item = this;
}

VideoItem::~VideoItem() {
    m_relay->item = nullptr;
    m_relay->engine = nullptr;
}

void VideoItem::setEngine(MediaEngine* engine) {
    if (engine == m_engine)
        return;
    m_engine = engine;
    m_relay->engine = engine;
    sendViewSize();
    update();
    emit engineChanged();
}

QQuickFramebufferObject::Renderer* VideoItem::createRenderer() const {
    return new VideoRenderer(m_relay);
}

void VideoItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickFramebufferObject::geometryChange(newGeometry, oldGeometry);
    sendViewSize();
}

void VideoItem::sendViewSize() {
    if (!m_engine)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    m_engine->setViewSize((size() * dpr).toSize());
}

} // namespace kelora
