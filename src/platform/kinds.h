#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// The kinds of things the program deals in. They are text only where they are stored or sent:
// toText gives that text, and the fromText functions read it back.
namespace kelora::kinds {
Q_NAMESPACE

// A provider's catalogue comes in up to three content types.
enum class ContentType {
    Live,   // "live": live channels
    Vod,    // "vod": movies
    Series, // "series"
};
Q_ENUM_NS(ContentType)

enum class ProviderType {
    M3u,    // "m3u": an M3U playlist
    Xtream, // "xstream": an Xtream Codes panel
};
Q_ENUM_NS(ProviderType)

inline constexpr std::array<ContentType, 3> allContentTypes = {ContentType::Live, ContentType::Vod,
                                                               ContentType::Series};

QString toText(ContentType type);
QString toText(ProviderType type);
// None for any other text.
std::optional<ContentType> contentTypeFromText(QStringView text);
std::optional<ProviderType> providerTypeFromText(QStringView text);

} // namespace kelora::kinds

namespace kelora {
using kinds::ContentType;
using kinds::ProviderType;
} // namespace kelora
