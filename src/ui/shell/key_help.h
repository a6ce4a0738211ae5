#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// One line of the program's keys, as the About dialog lists them (and the README repeats):
// where they work, which keys, and what they do.
struct KeyHelp {
    Q_GADGET
    QML_VALUE_TYPE(keyHelp)
    Q_PROPERTY(QString where MEMBER where FINAL)
    Q_PROPERTY(QString keys MEMBER keys FINAL)
    Q_PROPERTY(QString action MEMBER action FINAL)
public:
    QString where; // "Guide", "Playing" or "Everywhere"
    QString keys;
    QString action;
};

const QList<KeyHelp>& keyHelp();

} // namespace kelora
