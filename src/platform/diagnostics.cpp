#include "diagnostics.h"

#include <QDebug>
#include <QRegularExpression>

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
        {RE(QStringLiteral(R"re(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#@\s"']+@)re")), QStringLiteral("\\1***@")},
        // Xtream playback paths carry the credentials: /live/{user}/{pass}/...
        {RE(QStringLiteral(R"re(/(live|movie|series|timeshift)/[^/?#\s"']+/[^/?#\s"']+/)re"),
            RE::CaseInsensitiveOption),
         QStringLiteral("/\\1/***/***/")},
        // the same, percent-encoded inside another URL's query
        {RE(QStringLiteral(R"re(%2F(live|movie|series|timeshift)%2F[^/?#&\s"']+?%2F[^/?#&\s"']+?%2F)re"),
            RE::CaseInsensitiveOption),
         QStringLiteral("%2F\\1%2F***%2F***%2F")},
        // credential query values, plain or percent-encoded
        {RE(QStringLiteral(R"re(([?&;]|%26|%3F)(username|password|_auth|token|auth)(=|%3D)[^&#\s"']*)re"),
            RE::CaseInsensitiveOption),
         QStringLiteral("\\1\\2\\3***")},
        // Authorization header values
        {RE(QStringLiteral(R"re(\b(Basic|Bearer)\s+[A-Za-z0-9._~+/=\-]+)re"), RE::CaseInsensitiveOption),
         QStringLiteral("\\1 ***")},
        // JSON fields that hold secrets
        {RE(QStringLiteral(R"re("(password|token|passwordConfirm)"\s*:\s*"(?:[^"\\]|\\.)*")re"),
            RE::CaseInsensitiveOption),
         QStringLiteral("\"\\1\":\"***\"")},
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
    qWarning().noquote() << redact(QLatin1Char('[') + area + QStringLiteral("] ") + message);
}
void error(const QString& area, const QString& message) {
    qCritical().noquote() << redact(QLatin1Char('[') + area + QStringLiteral("] ") + message);
}
} // namespace diag

} // namespace kelora
