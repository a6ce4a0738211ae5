#pragma once

#include "platform/settings.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The settings page's time-shift card: how many minutes the full-screen live player keeps and how
// much disk its buffer may take, as choices ({value, label}) over the two settings.
class TimeShiftSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::Settings* settings READ settings WRITE setSettings NOTIFY changed FINAL)
    Q_PROPERTY(int minutes READ minutes WRITE setMinutes NOTIFY changed FINAL)
    Q_PROPERTY(int sizeMiB READ sizeMiB WRITE setSizeMiB NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList minuteChoices READ minuteChoices CONSTANT FINAL)
    Q_PROPERTY(QVariantList sizeChoices READ sizeChoices CONSTANT FINAL)

public:
    using QObject::QObject;

    Settings* settings() const { return m_settings; }
    void setSettings(Settings* settings);
    int minutes() const;
    void setMinutes(int minutes);
    int sizeMiB() const;
    void setSizeMiB(int mib);

    static QVariantList minuteChoices();
    static QVariantList sizeChoices();
    // "512 MiB", "1 GiB", "1.5 GiB".
    static QString sizeLabel(int mib);

signals:
    void changed();

private:
    QPointer<Settings> m_settings;
};

} // namespace kelora
