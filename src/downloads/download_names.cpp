/*
 * Builds a download's file name by cleaning its id and its wished name separately and then joining
 * them, so id "a/b" with name "My film.mkv" gives "a_b-My_film.mkv".
 */
#include "download_names.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace kelora {

QString sanitizeFilePart(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        trimmed = u"download"_s;
    QString out;
    out.reserve(trimmed.size());
    // One "_" per character, so walk code points rather than UTF-16 units.
    for (const char32_t c : trimmed.toUcs4()) {
        // Plain ASCII ranges turn accented letters into "_" as well. "/" and "\" are replaced too,
        // so the result holds no path separator.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_';
        out.append(keep ? QChar(static_cast<char16_t>(c)) : QChar(u'_'));
    }
    qsizetype start = 0, end = out.size();
    while (start < end && out.at(start) == u'_')
        ++start;
    while (end > start && out.at(end - 1) == u'_')
        --end;
    return out.mid(start, end - start).left(120);
}

QString downloadFileName(const QString& id, const QString& wishedName) {
    const QString s = sanitizeFilePart(id);
    const QString n = sanitizeFilePart(wishedName);
    if (n.contains(QLatin1Char('.')))
        return s + QLatin1Char('-') + n;
    return s + u".mp4"_s;
}

} // namespace kelora
