#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kelora {

class MediaEngine;

// The facts of the stream a live player shows as badges; any field may be unknown.
struct StreamStats {
    std::optional<QString> resolution; // "1920×1080"
    std::optional<int> bitrateKbps;
    std::optional<QString> codecs; // "h264 / aac"

    bool isEmpty() const { return !resolution && !bitrateKbps && !codecs; }
    // Fields of `other` replace these; the rest stay.
    void merge(const StreamStats& other);
    QJsonObject toJson() const;

    // What the engine knows now: the playing variant's size and bandwidth when the source is an
    // HLS master playlist, else the decoded size and the measured bitrate; the codec names.
    static StreamStats of(const MediaEngine& engine);
    static QString resolutionText(int width, int height);
};

} // namespace kelora
