#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// Where a programme stands against the clock; in QML GuideBlock.Past, .Current and .Future.
namespace GuideBlockStates {
Q_NAMESPACE
QML_NAMED_ELEMENT(GuideBlock)
enum State { Past, Current, Future };
Q_ENUM_NS(State)
} // namespace GuideBlockStates

// One programme as a guide row draws it: its place on the timeline, its title and whether it is
// over, on now or still to come, and whether it can be played again.
struct GuideBlock {
    Q_GADGET
    QML_VALUE_TYPE(guideBlock)
    Q_PROPERTY(double x MEMBER x FINAL)
    Q_PROPERTY(double width MEMBER width FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(kelora::GuideBlockStates::State state MEMBER state FINAL)
    Q_PROPERTY(qint64 start MEMBER start FINAL)
    Q_PROPERTY(qint64 stop MEMBER stop FINAL)
    Q_PROPERTY(bool catchup MEMBER catchup FINAL)
public:
    using State = GuideBlockStates::State;

    double x = 0;
    double width = 0;
    QString title;
    State state = GuideBlockStates::Future;
    qint64 start = 0;
    qint64 stop = 0;
    bool catchup = false;

    bool operator==(const GuideBlock&) const = default;
};

} // namespace kelora
