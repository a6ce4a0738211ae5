#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelora::guide {

// Layout of the guide grid, in pixels.
inline constexpr int channelColumnWidth = 200;
inline constexpr int rowHeight = 32;
inline constexpr int pixelsPerHour = 260;
inline constexpr int slotWidth = pixelsPerHour / 2;
inline constexpr int slotCount = 19; // half hours from the window's start to 9 h later, inclusive
inline constexpr int timelineWidth = slotCount * slotWidth;
inline constexpr int minimumBlockWidth = 8;
inline constexpr int overscanRows = 5;

// The 9.5-hour window the grid shows, from the start of the current half hour (local time).
struct Window {
    double startHour = 0; // hours since local midnight; the end lies 9 h later and may pass 24
    qint64 origin = 0;    // the window's start in seconds since the epoch
    double nowX = 0;      // the clock's position on the timeline
    QStringList labels;   // one per half hour, on the user's clock ("11:30 PM", "23:30")
    QString dateText;     // "Mon, Jan 5"
    int width = timelineWidth;

    static Window at(const QDateTime& now);
    // The whole local day `offset` days from `now`'s, from midnight on in half hours, for the
    // guide's days back and ahead; its now-line lies off the timeline (nowX < 0) unless now falls
    // on that day.
    static Window day(const QDateTime& now, int offset);
};

// An hour value (any size; taken modulo 24) on the user's clock: "1:30 PM" or "13:30".
QString hourLabel(double hours);

// Where a programme lies on the timeline (x from its left edge), or none when it ended before
// the window or starts after it. Blocks are at least 8 px wide.
struct Block {
    double x = 0;
    double width = 0;
};
std::optional<Block> place(qint64 start, qint64 stop, qint64 origin, int width = timelineWidth);

// "9:05 PM – 10:00 PM" in the user's locale, the hour as a plain number.
QString timeRange(qint64 start, qint64 stop);

// The vertical offset that keeps row `index` in view of a viewport at `y` with height `height`
// over `count` rows; `y` itself when it already is.
double revealOffset(int index, double y, double height, int count);

} // namespace kelora::guide
