/*
 * Carries out the host's window requests on a Qt Quick window and reports its state as JSON.
 * Without a window, requests do nothing and the state is an empty object.
 */
#include "quick_host_window.h"

#include <QScreen>

namespace kelora {

void QuickHostWindow::setDecorations(bool on) {
    if (m_window)
        m_window->setFlag(Qt::FramelessWindowHint, !on);
}

void QuickHostWindow::setFullscreen(bool on) {
    if (!m_window)
        return;
    if (on) {
        // Full screen is masked out of the saved states, so restoring them leaves it: a maximised
        // window comes back maximised.
        m_beforeFullscreen = m_window->windowStates() & ~Qt::WindowFullScreen;
        m_window->showFullScreen();
    } else {
        m_window->setWindowStates(m_beforeFullscreen);
    }
}

bool QuickHostWindow::setSimpleFullscreen(bool on) {
    // Desktop spaces are a macOS notion; elsewhere this is ordinary full screen.
    setFullscreen(on);
    // Tells whether there was a window to act on, not whether the change has taken effect.
    return m_window != nullptr;
}

void QuickHostWindow::close() {
    if (m_window)
        m_window->close();
}

QJsonObject QuickHostWindow::state() const {
    if (!m_window)
        return {};
    // One reading serves the three state flags. The window counts as resizable unless its minimum
    // and maximum sizes are equal, as with 800 by 600 for both.
    const auto states = m_window->windowStates();
    return QJsonObject{
        {"width", m_window->width()},
        {"height", m_window->height()},
        {"x", m_window->x()},
        {"y", m_window->y()},
        {"scaleFactor", m_window->devicePixelRatio()},
        {"monitor", m_window->screen() ? m_window->screen()->name() : QString()},
        {"isMaximized", states.testFlag(Qt::WindowMaximized)},
        {"isMinimized", states.testFlag(Qt::WindowMinimized)},
        {"isFullscreen", states.testFlag(Qt::WindowFullScreen)},
        {"isFocused", m_window->isActive()},
        {"isDecorated", !m_window->flags().testFlag(Qt::FramelessWindowHint)},
        {"isResizable", m_window->minimumSize() != m_window->maximumSize()},
        {"isVisible", m_window->isVisible()},
    };
}

} // namespace kelora
