/*
 * Turns JSON values from a provider into bounded one-line text and checked web addresses.
 */
#include "provider_text.h"

#include <QLocale>
#include <QUrl>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace kelora {

QString numberText(const QJsonValue& value) {
    // Whole numbers print as integers (those parsed from JSON keep their exact value), others in
    // their shortest exact form.
    constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
    // The marker is itself a valid qint64; if it is the actual value, the double path below still
    // prints it in full.
    const qint64 whole = value.toInteger(notWhole);
    if (whole != notWhole)
        return QString::number(whole);
    const double d = value.toDouble();
    // A whole number too large for qint64 is written out below 1e21, so 1e20 gives a 1 and twenty
    // zeros; larger ones take the exponent form.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e21)
        return QString::number(d, 'f', 0);
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString providerText(const QJsonValue& value, int max) {
    QString s = value.isDouble() ? numberText(value) : value.isString() ? value.toString() : QString();
    if (s.size() > max * 4)
        s.truncate(max * 4); // nothing longer is looked at
    QString out;
    out.reserve(s.size());
    bool space = false;
    for (const QChar c : s) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            // A gap is only noted here and written before the next visible character, so leading
            // and trailing ones vanish.
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out.append(u' ');
        space = false;
        out.append(c);
    }
    if (out.size() > max) {
        // One place is kept for the ellipsis: with max 200, a cut text is 199 units plus the mark.
        out.truncate(max - 1);
        out.append(u'…');
    }
    return out;
}

QString providerAddress(const QJsonValue& value) {
    if (!value.isString())
        return {};
    const QString text = value.toString().trimmed();
    if (text.size() > 2048)
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "http"_L1 && url.scheme() != "https"_L1))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

} // namespace kelora
