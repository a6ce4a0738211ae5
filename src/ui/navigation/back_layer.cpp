/*
 * Adds an open layer to its shell's stack and takes it out when it closes, changes shell or is
 * destroyed.
 */
#include "back_layer.h"

#include "main_shell.h"

namespace kelora {

BackLayer::BackLayer(QObject* parent) : QObject(parent) {}

BackLayer::~BackLayer() {
    if (m_shell)
        m_shell->removeLayer(this);
}

void BackLayer::setShell(MainShell* shell) {
    if (shell == m_shell)
        return;
    if (m_shell)
        m_shell->removeLayer(this);
    m_shell = shell;
    // A layer opened before it had a shell registers here, since setOpen() had none to tell.
    if (m_shell && m_open)
        m_shell->layerOpened(this);
    emit shellChanged();
}

void BackLayer::setOpen(bool open) {
    if (open == m_open)
        return;
    m_open = open;
    if (m_shell) {
        if (open)
            m_shell->layerOpened(this);
        else
            m_shell->removeLayer(this);
    }
    emit openChanged();
}

} // namespace kelora
