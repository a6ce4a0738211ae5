#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// Whether a video is drawn beneath the scene filling the window: the window's other content then
// steps aside (draws nothing) so that the video shows through, and costs no redraw per frame.
class VideoStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool videoFillsWindow READ videoFillsWindow NOTIFY videoFillsWindowChanged FINAL)

public:
    using QObject::QObject;

    // The stage of the engine `item` was made by; none outside QML.
    static VideoStage* of(const QObject* item);

    bool videoFillsWindow() const { return m_claims > 0; }
    void claim();
    void unclaim();

signals:
    void videoFillsWindowChanged();

private:
    int m_claims = 0;
};

} // namespace kelora
