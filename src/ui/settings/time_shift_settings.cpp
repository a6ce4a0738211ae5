/*
 * Puts the two time-shift values of a shared Settings object behind one `changed` signal and
 * offers fixed choice lists for them. No value is stored here: reads go to Settings, or to its
 * default constants while none is set, and writes are dropped in that case.
 */
#include "time_shift_settings.h"

using namespace Qt::StringLiterals;

namespace kelora {

void TimeShiftSettings::setSettings(Settings* settings) {
    if (settings == m_settings)
        return;
    // Otherwise a replaced Settings object that is still alive would go on raising `changed` here.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (settings) {
        connect(settings, &Settings::timeShiftMinutesChanged, this, &TimeShiftSettings::changed);
        connect(settings, &Settings::timeShiftSizeMiBChanged, this, &TimeShiftSettings::changed);
    }
    emit changed();
}

int TimeShiftSettings::minutes() const {
    return m_settings ? m_settings->timeShiftMinutes() : Settings::defaultTimeShiftMinutes;
}

void TimeShiftSettings::setMinutes(int minutes) {
    if (m_settings && minutes != this->minutes())
        m_settings->setTimeShiftMinutes(minutes);
}

int TimeShiftSettings::sizeMiB() const {
    return m_settings ? m_settings->timeShiftSizeMiB() : Settings::defaultTimeShiftSizeMiB;
}

void TimeShiftSettings::setSizeMiB(int mib) {
    if (m_settings && mib != sizeMiB())
        m_settings->setTimeShiftSizeMiB(mib);
}

QVariantList TimeShiftSettings::minuteChoices() {
    QVariantList list;
    for (int m : {10, 15, 30, 45, 60})
        list << QVariantMap{{u"value"_s, m}, {u"label"_s, u"%1 min"_s.arg(m)}};
    return list;
}

QVariantList TimeShiftSettings::sizeChoices() {
    QVariantList list;
    for (int mib : {256, 512, 1024, 2048, 4096})
        list << QVariantMap{{u"value"_s, mib}, {u"label"_s, sizeLabel(mib)}};
    return list;
}

QString TimeShiftSettings::sizeLabel(int mib) {
    if (mib < 1024)
        return u"%1 MiB"_s.arg(mib);
    // Three significant digits without trailing zeros: 1536 gives 1536 / 1024 = "1.5" and 4096
    // gives "4".
    return u"%1 GiB"_s.arg(QString::number(mib / 1024.0, 'g', 3));
}

} // namespace kelora
