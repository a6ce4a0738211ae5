/*
 * Turns times of day into short clock text; clockFormat trims the locale's own pattern, and both
 * clockText forms and clockRange end up using that result.
 */
#include "clock_text.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kelora {

QString clockFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.replace(u"HH"_s, u"H"_s).replace(u"hh"_s, u"h"_s);
    // The separator goes with the seconds, so "H:mm:ss" becomes "H:mm" without a dangling colon.
    static const QRegularExpression seconds(u"[:.]ss?"_s);
    format.remove(seconds);
    return format;
}

QString clockText(const QTime& time, const QLocale& locale) {
    return locale.toString(time, clockFormat(locale));
}

QString clockText(qint64 seconds, const QLocale& locale) {
    return clockText(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().time(), locale);
}

QString clockRange(qint64 start, qint64 stop, const QLocale& locale) {
    return clockText(start, locale) + u" \u2013 "_s + clockText(stop, locale);
}

} // namespace kelora
