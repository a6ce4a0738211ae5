#pragma once

#include "host/stream_headers.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kelora {

// Why the engine must not open a stream address, or nullopt when it may. Playlists come from
// providers: only network streams play, plus files inside the downloads folder, so that a playlist
// cannot make the engine read local files or use the engine's own protocols.
std::optional<QString> refusedStreamAddress(const QString& url);

// One value of mpv's key=value option list, length-prefixed so that commas and quotes in it stay
// part of it.
QString mpvOptionValue(const QString& value);

// The per-file options that send an entry's own headers.
QStringList mpvHeaderOptions(const StreamHeaders& headers);

} // namespace kelora
