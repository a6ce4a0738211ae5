#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kelora {

// One recording of a live channel: planned (from the guide or for a chosen length), running, or
// ended with its file in the downloads folder. Times are milliseconds since the epoch. Neither the
// stream's address nor any credential is kept: the address is built again when it starts.
struct Recording {
    enum class State { Scheduled, Recording, Done, Incomplete, Failed };

    QString id;
    QString playlistId;
    QString channelId; // the channel key
    QString channelName;
    QString title;             // the programme's title; empty when recorded without the guide
    qint64 programmeStart = 0; // the guide's start, or when "record now" was asked
    qint64 startAt = 0;        // when the recorder opens the stream (margin included)
    qint64 endAt = 0;          // when it stops (margin included)
    State state = State::Scheduled;
    QString fileName;     // inside the downloads folder, once started
    qint64 bytes = 0;     // the file's size when last seen
    QString error;        // why it is incomplete or failed
    qint64 startedAt = 0; // when the recorder really started and ended
    qint64 endedAt = 0;
    // Not stored: why a due recording waits (no free connection).
    QString waiting;

    bool isActive() const { return state == State::Scheduled || state == State::Recording; }
    bool hasFile() const { return !fileName.isEmpty(); }

    QJsonObject toJson() const;
    static std::optional<Recording> fromJson(const QJsonObject& o);
    static QString stateText(State state);
    static std::optional<State> stateFromText(const QString& text);
    bool operator==(const Recording&) const = default;
};

namespace recording {

// "{channel} - {title} - {yyyy-MM-dd HH-mm}.ts" (local time of the programme's start), made safe
// by the download naming rules; without a title "{channel} - {date}".
QString fileNameFor(const QString& channelName, const QString& title, qint64 startMs);

// The first of `wanted`, "{base}-2.{ext}", "{base}-3.{ext}", ... that is not in `dir`.
QString uniqueFileName(const QString& dir, const QString& wanted);

} // namespace recording
} // namespace kelora
