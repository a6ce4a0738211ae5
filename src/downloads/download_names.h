#pragma once

#include <QString>

namespace kelora {

// A file-name-safe form of any text: trimmed, "download" when empty, every character other than
// ASCII letters, digits, "-", "." and "_" replaced by "_", "_" trimmed from both ends, at most
// 120 characters.
QString sanitizeFilePart(const QString& text);

// "{id}-{name}" when the sanitised wished name has an extension, else "{id}.mp4".
QString downloadFileName(const QString& id, const QString& wishedName);

} // namespace kelora
