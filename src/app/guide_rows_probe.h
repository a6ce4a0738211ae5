#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace kelora {

// For start-up measurements of the live TV screen: prints "guide-rows {milliseconds since 1970}"
// on stdout when the first frame showing channel rows of the guide has been drawn, then quits.
class GuideRowsProbe : public QObject {
    Q_OBJECT
public:
    explicit GuideRowsProbe(QQuickWindow* window);

private:
    void onFrame();

    QPointer<QQuickWindow> m_window;
    bool m_rowsSeen = false;
};

} // namespace kelora
