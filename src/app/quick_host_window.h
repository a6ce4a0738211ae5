#pragma once

#include "host/host_window.h"

#include <QPointer>
#include <QQuickWindow>

namespace kelora {

// The bridge's view of the main Qt Quick window.
class QuickHostWindow : public HostWindow {
public:
    explicit QuickHostWindow(QQuickWindow* window) : m_window(window) {}

    void setDecorations(bool on) override;
    void setFullscreen(bool on) override;
    bool setSimpleFullscreen(bool on) override;
    void close() override;
    QJsonObject state() const override;

private:
    QPointer<QQuickWindow> m_window;
    Qt::WindowStates m_beforeFullscreen = Qt::WindowNoState;
};

} // namespace kelora
