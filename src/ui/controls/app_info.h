#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The application's name and version for every screen (`AppInfo.name`, `AppInfo.version`).
// The version is the build's own; the About dialog asks the host for its version separately.
class AppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
    Q_PROPERTY(QString version READ version CONSTANT FINAL)
public:
    using QObject::QObject;
    static QString name();
    static QString version();
};

} // namespace kelora
