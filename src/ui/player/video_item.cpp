#include "video_item.h"

#include "video_stage.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>
#include <atomic>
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

static mpv_render_context* makeContext(mpv_handle* mpv, VideoRelay* relay) {
    mpv_opengl_init_params gl{procAddress, nullptr};
    int advanced = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* ctx = nullptr;
    if (mpv_render_context_create(&ctx, mpv, params) < 0)
        return nullptr;
    mpv_render_context_set_update_callback(ctx, onRedraw, relay);
    relay->renderReady(mpv, true);
    return ctx;
}

// Draws the current frame into `fbo`, then leaves the GL state as the scene expects it.
static void renderInto(mpv_render_context* ctx, int fbo, QSize size, bool flip) {
    mpv_opengl_fbo target{fbo, size.width(), size.height(), 0};
    int flipY = flip ? 1 : 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(ctx, params);
    QQuickOpenGLUtils::resetOpenGLState();
}

// Draws the video into whatever framebuffer the window is rendering to, before the scene.
// Lives on the render thread: made, used and deleted there with the window's context current.
class UnderlayPainter {
public:
    explicit UnderlayPainter(std::shared_ptr<VideoRelay> relay) : m_relay(std::move(relay)) {}
    ~UnderlayPainter() { release(); }

    // The UI thread waits while this runs. Off, it lets go of its context and draws nothing.
    void synchronize(std::shared_ptr<mpv_handle> wanted, QSize pixels, bool on) {
        m_pixels = pixels;
        m_on = on;
        if (!on)
            wanted.reset();
        if (wanted != m_mpv) {
            release();
            m_mpv = std::move(wanted);
        }
    }

    // From the UI thread: a hidden item keeps its context (freeing it would end the video) but
    // draws nothing.
    void setShown(bool shown) { m_shown = shown; }

    void paint(QQuickWindow* window) {
        if (!m_on || !m_shown || m_pixels.isEmpty())
            return;
        window->beginExternalCommands();
        // mpv expects the default state; the scene leaves its own (bound buffers, blending, ...)
        QQuickOpenGLUtils::resetOpenGLState();
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        if (!m_mpv) { // nothing to play yet: the black of a player, not the page beneath
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            window->endExternalCommands();
            return;
        }
        if (!m_ctx)
            m_ctx = makeContext(m_mpv.get(), m_relay.get());
        if (m_ctx) {
            const bool frame = mpv_render_context_update(m_ctx) & MPV_RENDER_UPDATE_FRAME;
            GLint bound = 0;
            gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            // a window's framebuffer has its origin at the bottom
            renderInto(m_ctx, int(bound), m_pixels, true);
            if (frame)
                m_relay->frameRendered(m_mpv.get());
        }
        window->endExternalCommands();
    }

    void release() {
        if (m_ctx) {
            mpv_render_context_free(m_ctx);
            m_ctx = nullptr;
            m_relay->renderReady(m_mpv.get(), false);
        }
        m_mpv.reset();
    }

private:
    std::shared_ptr<VideoRelay> m_relay;
    std::shared_ptr<mpv_handle> m_mpv;
    mpv_render_context* m_ctx = nullptr;
    QSize m_pixels;
    bool m_on = false;
    std::atomic<bool> m_shown{true};
};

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
        renderInto(m_ctx, int(fbo->handle()), fbo->size(), false);
        if (frame)
            m_relay->frameRendered(m_mpv.get());
    }

private:
    void createContext() { m_ctx = makeContext(m_mpv.get(), m_relay.get()); }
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
    if (m_stage)
        m_stage->unclaim();
    dropPainter();
    m_relay->item = nullptr;
    m_relay->engine = nullptr;
}

void VideoItem::setBeneathScene(bool on) {
    if (on == m_beneathScene)
        return;
    m_beneathScene = on;
    updateClaim();
    update();
    emit beneathSceneChanged();
}

QSGNode* VideoItem::updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) {
    // Render thread, UI thread waiting. mpv allows one render context per player, so the way
    // not in use lets go of its context before the other makes one.
    if (!m_beneathScene) {
        if (m_painter)
            m_painter->synchronize(nullptr, {}, false);
        return QQuickFramebufferObject::updatePaintNode(node, data);
    }
    delete node; // its renderer frees the framebuffer way's context
    if (!m_painter && window()) {
        m_painter = new UnderlayPainter(m_relay);
        m_painterWindow = window();
        UnderlayPainter* painter = m_painter;
        QQuickWindow* win = window();
        connect(
            win, &QQuickWindow::beforeRenderPassRecording, m_relay.get(),
            [painter, win] { painter->paint(win); }, Qt::DirectConnection);
        connect(
            win, &QQuickWindow::sceneGraphInvalidated, m_relay.get(), [painter] { painter->release(); },
            Qt::DirectConnection);
    }
    if (m_painter) {
        const qreal dpr = window()->effectiveDevicePixelRatio();
        m_painter->synchronize(m_engine ? m_engine->handle() : nullptr, (size() * dpr).toSize(), true);
        m_painter->setShown(isVisible());
    }
    return nullptr;
}

namespace {
class DeletePainter : public QRunnable {
public:
    explicit DeletePainter(UnderlayPainter* painter) : m_painter(painter) {}
    void run() override { delete m_painter; }

private:
    UnderlayPainter* m_painter;
};
} // namespace

void VideoItem::dropPainter() {
    if (!m_painter)
        return;
    if (m_painterWindow) {
        disconnect(m_painterWindow, nullptr, m_relay.get(), nullptr);
        m_painterWindow->scheduleRenderJob(new DeletePainter(m_painter), QQuickWindow::NoStage);
    }
    // A window already gone took its context with it: nothing left to free safely.
    m_painter = nullptr;
}

void VideoItem::updateClaim() {
    const bool claims = m_beneathScene && isVisible() && window();
    if (claims == bool(m_stage))
        return;
    if (claims) {
        m_stage = VideoStage::of(this);
        if (m_stage)
            m_stage->claim();
    } else {
        m_stage->unclaim();
        m_stage = nullptr;
    }
}

void VideoItem::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange)
        dropPainter();
    if (change == ItemVisibleHasChanged && m_painter) {
        m_painter->setShown(value.boolValue);
        if (window())
            window()->update();
    }
    QQuickFramebufferObject::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        updateClaim();
}

void VideoItem::releaseResources() {
    dropPainter();
    QQuickFramebufferObject::releaseResources();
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
