/*
 * Converts between clock times and positions on the guide's timeline, at 260 pixels an hour.
 * Window::at() and Window::day() fix a window's origin in epoch seconds together with its labels
 * and now-line; place() then measures a programme from such an origin, so that blocks and labels
 * line up. revealOffset() works on the vertical axis alone. Nothing here keeps state between
 * calls.
 */
#include "guide_window.h"

#include "platform/clock_text.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora::guide {

// 25.5 becomes 1.5, half past one. fmod keeps the sign, so -0.5 needs the 24 added back to become
// 23.5.
QString hourLabel(double hours) {
    double v = std::fmod(hours, 24.0);
    if (v < 0)
        v += 24.0;
    int h = static_cast<int>(std::floor(v));
    int m = static_cast<int>(std::lround((v - h) * 60));
    if (m == 60) { // rounding up to the next hour
        m = 0;
        h = (h + 1) % 24;
    }
    return clockText(QTime(h, m));
}

Window Window::at(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    const double h = local.time().hour() + local.time().minute() / 60.0;
    Window w;
    // At 14:47 h is about 14.78: the window starts at 14.5 and nowX comes to about 74 pixels.
    w.startHour = std::floor(h / 0.5) * 0.5;
    for (int i = 0; i < slotCount; ++i)
        w.labels << hourLabel(w.startHour + i * 0.5);
    // Hours beyond 24 roll into the next day, which QDateTime does for us.
    const QDateTime midnight(local.date(), QTime(0, 0));
    w.origin = midnight.addSecs(static_cast<qint64>(w.startHour * 3600)).toSecsSinceEpoch();
    w.nowX = (h - w.startHour) * pixelsPerHour;
    w.dateText = QLocale(QLocale::English, QLocale::UnitedStates).toString(local.date(), u"ddd, MMM d"_s);
    return w;
}

Window Window::day(const QDateTime& now, int offset) {
    const QDateTime local = now.toLocalTime();
    const QDate date = local.date().addDays(offset);
    Window w;
    w.startHour = 0;
    w.origin = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
    // A day is not always 24 hours long (clock changes): its end is the next midnight, and each
    // label shows the clock at its half hour.
    const qint64 end = QDateTime(date.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    // A 23-hour day gives 82800 * 260 / 3600 = 5980 pixels and 46 labels, a 24-hour day 6240 and
    // 48.
    w.width = static_cast<int>((end - w.origin) * pixelsPerHour / 3600);
    for (qint64 at = w.origin; at < end; at += 1800) {
        const QTime t = QDateTime::fromSecsSinceEpoch(at).toLocalTime().time();
        w.labels << hourLabel(t.hour() + t.minute() / 60.0);
    }
    const qint64 secs = now.toSecsSinceEpoch();
    w.nowX = secs >= w.origin && secs < end ? (secs - w.origin) * double(pixelsPerHour) / 3600.0 : -1;
    w.dateText = QLocale(QLocale::English, QLocale::UnitedStates).toString(date, u"ddd, MMM d"_s);
    return w;
}

std::optional<Block> place(qint64 start, qint64 stop, qint64 origin, int width) {
    const double left = (start - origin) * double(pixelsPerHour) / 3600.0;
    const double length = (stop - start) * double(pixelsPerHour) / 3600.0;
    if (left + length < 0 || left > width)
        return std::nullopt;
    const double x = std::max(0.0, left);
    // A programme without length marks a moment: it takes no room from its neighbours.
    if (stop == start)
        return Block{x, 0};
    // An hour-long programme that began half an hour before the origin has left -130, so x is 0
    // and the width 130.
    return Block{x, std::max(double(minimumBlockWidth), left + length - x)};
}

QString timeRange(qint64 start, qint64 stop) {
    return clockRange(start, stop);
}

double revealOffset(int index, double y, double height, int count) {
    if (count <= 0 || height <= 0 || index < 0 || index >= count)
        return y;
    const double top = index * double(rowHeight);
    const double bottom = top + rowHeight;
    if (top < y)
        return std::max(0.0, top);
    // Row 12 in a 320 pixel viewport at 0 ends at 416: the offset becomes 96 and the row sits at
    // the bottom edge.
    if (bottom > y + height)
        return std::min(bottom - height, std::max(0.0, count * double(rowHeight) - height));
    return y;
}

} // namespace kelora::guide
