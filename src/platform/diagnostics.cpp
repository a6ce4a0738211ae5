#include "diagnostics.h"

#include <QDebug>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

const QList<Rule>& rules() {
    using RE = QRegularExpression;
    static const QList<Rule> list = {
        // user:password@ in URLs
        {RE(uR"re(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#@\s"']+@)re"_s), u"\\1***@"_s},
        // Xtream playback paths carry the credentials: /live/{user}/{pass}/...
        {RE(uR"re(/(live|movie|series|timeshift)/[^/?#\s"']+/[^/?#\s"']+/)re"_s, RE::CaseInsensitiveOption),
         u"/\\1/***/***/"_s},
        // the same, percent-encoded inside another URL's query
        {RE(uR"re(%2F(live|movie|series|timeshift)%2F[^/?#&\s"']+?%2F[^/?#&\s"']+?%2F)re"_s,
            RE::CaseInsensitiveOption),
         u"%2F\\1%2F***%2F***%2F"_s},
        // credential query values, plain or percent-encoded
        {RE(uR"re(([?&;]|%26|%3F)(username|password|_auth|token|auth)(=|%3D)[^&#\s"']*)re"_s,
            RE::CaseInsensitiveOption),
         u"\\1\\2\\3***"_s},
        // Authorization header values
        {RE(uR"re(\b(Basic|Bearer)\s+[A-Za-z0-9._~+/=\-]+)re"_s, RE::CaseInsensitiveOption), u"\\1 ***"_s},
        // JSON fields that hold secrets
        {RE(uR"re("(password|token|passwordConfirm)"\s*:\s*"(?:[^"\\]|\\.)*")re"_s,
            RE::CaseInsensitiveOption),
         u"\"\\1\":\"***\""_s},
    };
    return list;
}
} // namespace

QString redact(const QString& text) {
    QString out = text;
    for (const Rule& r : rules())
        out.replace(r.pattern, r.replacement);
    return out;
}

namespace diag {
void warn(const QString& area, const QString& message) {
    qWarning().noquote() << redact(QLatin1Char('[') + area + u"] "_s + message);
}
void error(const QString& area, const QString& message) {
    qCritical().noquote() << redact(QLatin1Char('[') + area + u"] "_s + message);
}
} // namespace diag

} // namespace kelora
