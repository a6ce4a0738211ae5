/*
 * Times the first frame of the first screen after the session check. The constructor finds the
 * root's model and follows its screen; the first screen past the check arms two window signals,
 * and the first swap after a synchronisation prints the line and quits.
 */
#include "first_frame_probe.h"

#include "ui/shell/app_root_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaEnum>
#include <QQuickItem>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelora {

FirstFrameProbe::FirstFrameProbe(QQuickWindow* window) : m_window(window) {
    auto* root = window->findChild<QQuickItem*>(u"appRoot"_s);
    auto* model = root ? root->property("model").value<AppRootModel*>() : nullptr;
    if (!model) {
        std::fprintf(stderr, "kelora: no root to watch\n");
        QCoreApplication::exit(1);
        return;
    }
    m_root = model;
    connect(model, &AppRootModel::screenChanged, this, &FirstFrameProbe::onScreenChanged);
    // The screen may have changed before the connection was made, and then no signal would come.
    onScreenChanged();
}

void FirstFrameProbe::onScreenChanged() {
    auto* model = qobject_cast<AppRootModel*>(m_root);
    // A filled m_screen also means the probe is armed, so later screen changes neither rename it
    // nor connect twice.
    if (!model || model->screen() == AppRootModel::Screen::CheckingSession || !m_screen.isEmpty())
        return;
    m_screen =
        QString::fromLatin1(QMetaEnum::fromType<AppRootModel::Screen>().valueToKey(int(model->screen())));
    // A frame already being drawn may predate the screen: count from the next synchronisation.
    connect(
        m_window, &QQuickWindow::afterSynchronizing, this, [this] { m_synced = true; }, Qt::QueuedConnection);
    connect(m_window, &QQuickWindow::frameSwapped, this, &FirstFrameProbe::onFrame, Qt::QueuedConnection);
    // Asks for a frame, since an unchanged window may draw none.
    m_window->update();
}

void FirstFrameProbe::onFrame() {
    if (!m_synced)
        return;
    disconnect(m_window, nullptr, this, nullptr);
    std::printf("first-frame %s %lld\n", qPrintable(m_screen),
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace kelora
