#include "kinds.h"

namespace kelora::kinds {

QString toText(ContentType type) {
    switch (type) {
    case ContentType::Live:
        return QStringLiteral("live");
    case ContentType::Vod:
        return QStringLiteral("vod");
    case ContentType::Series:
        return QStringLiteral("series");
    }
    return {};
}

QString toText(ProviderType type) {
    switch (type) {
    case ProviderType::M3u:
        return QStringLiteral("m3u");
    case ProviderType::Xtream:
        return QStringLiteral("xstream");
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
    for (const ProviderType type : {ProviderType::M3u, ProviderType::Xtream})
        if (text == toText(type))
            return type;
    return std::nullopt;
}

} // namespace kelora::kinds
