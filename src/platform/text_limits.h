#pragma once

#include <QString>

namespace kelora {

// A provider's texts are cut to these lengths (UTF-16 units, never inside a surrogate pair) as
// they are read: names of items, categories and programmes, and the longer texts (descriptions).
inline constexpr qsizetype maxNameLength = 1000;
inline constexpr qsizetype maxDescriptionLength = 20000;

inline QString cutText(const QString& text, qsizetype max) {
    if (text.size() <= max)
        return text;
    qsizetype cut = max;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

} // namespace kelora
