#pragma once

#include <QString>
#include <optional>

namespace kelora {

// Why the engine must not open a stream address, or nullopt when it may. Playlists come from
// providers: only network streams play, plus files inside the downloads folder, so that a playlist
// cannot make the engine read local files or use the engine's own protocols.
std::optional<QString> refusedStreamAddress(const QString& url);

} // namespace kelora
