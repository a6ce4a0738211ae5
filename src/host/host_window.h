#pragma once

#include <QJsonObject>

namespace kelora {

// What the bridge may do to the main window; the app implements it over its QQuickWindow.
class HostWindow {
public:
    virtual ~HostWindow() = default;
    virtual void setDecorations(bool on) = 0;
    virtual void setFullscreen(bool on) = 0;
    // Full screen without a separate desktop space; false when the platform cannot.
    virtual bool setSimpleFullscreen(bool on) = 0;
    virtual void close() = 0;
    // Size, position, scale factor and the state flags.
    virtual QJsonObject state() const = 0;
};

} // namespace kelora
