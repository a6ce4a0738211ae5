/*
 * Maps content and provider types to their text and back. The fromText functions keep no table of
 * their own but compare against toText for each type, so the two directions cannot drift apart.
 */
#include "kinds.h"

using namespace Qt::StringLiterals;

namespace kelora::kinds {

QString toText(ContentType type) {
    switch (type) {
    case ContentType::Live:
        return u"live"_s;
    case ContentType::Vod:
        return u"vod"_s;
    case ContentType::Series:
        return u"series"_s;
    }
    return {};
}

QString toText(ProviderType type) {
    switch (type) {
    case ProviderType::M3u:
        return u"m3u"_s;
    case ProviderType::Xtream:
        return u"xstream"_s;
    }
    return {};
}

std::optional<ContentType> contentTypeFromText(QStringView text) {
    for (const ContentType type : allContentTypes)
        if (text == toText(type))
            return type;
    return std::nullopt;
}

std::optional<ProviderType> providerTypeFromText(QStringView text) {
    // A new provider type must be added here too, or its text could be written but not read back.
    for (const ProviderType type : {ProviderType::M3u, ProviderType::Xtream})
        if (text == toText(type))
            return type;
    return std::nullopt;
}

} // namespace kelora::kinds
