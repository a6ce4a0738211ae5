#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace kelora {

// Clock times as the user's locale writes them (12- or 24-hour), with the hour as a plain number
// and no seconds: "9:05 PM", "21:05". Every time of day on screen goes through here, so that the
// guide, its panels, the player and the search results agree.
QString clockFormat(const QLocale& locale = QLocale());
QString clockText(const QTime& time, const QLocale& locale = QLocale());
// A moment (seconds since 1970-01-01 UTC) in local time.
QString clockText(qint64 seconds, const QLocale& locale = QLocale());
// "9:00 PM – 10:30 PM": two moments joined by a spaced en dash.
QString clockRange(qint64 start, qint64 stop, const QLocale& locale = QLocale());

} // namespace kelora
