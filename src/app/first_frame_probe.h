#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace kelora {

// For start-up measurements: once the root has left the session check, prints
// "first-frame {screen} {milliseconds since 1970}" on stdout when that screen's first frame has
// been drawn, then quits the application.
class FirstFrameProbe : public QObject {
    Q_OBJECT
public:
    explicit FirstFrameProbe(QQuickWindow* window);

private:
    void onScreenChanged();
    void onFrame();

    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_root;
    QString m_screen;
    bool m_synced = false;
};

} // namespace kelora
