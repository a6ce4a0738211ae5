/*
 * Times the first frame that shows channel rows. After each swapped frame it searches the window's
 * items; once a row is found, the following swap prints the time and quits.
 */
#include "guide_rows_probe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QQuickItem>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Searches depth first and stops at the first hit. A hidden item ends its branch, so rows on a
// hidden page do not count.
bool showsRow(QQuickItem* item) {
    if (!item->isVisible())
        return false;
    if (item->objectName().startsWith(u"channelRow:"_s))
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), showsRow);
}
} // namespace

GuideRowsProbe::GuideRowsProbe(QQuickWindow* window) : m_window(window) {
    // Queued, so the item tree is walked on this object's thread even when a render thread swaps
    // frames.
    connect(window, &QQuickWindow::frameSwapped, this, &GuideRowsProbe::onFrame, Qt::QueuedConnection);
}

void GuideRowsProbe::onFrame() {
    if (!m_window)
        return;
    // Rows seen after a frame are drawn by the next one.
    if (!m_rowsSeen) {
        m_rowsSeen = showsRow(m_window->contentItem());
        if (m_rowsSeen)
            m_window->update();
        return;
    }
    disconnect(m_window, nullptr, this, nullptr);
    std::printf("guide-rows %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace kelora
