// Log redaction: a password placed where the program's own texts carry one (URL user info, Xtream
// query and playback paths, an Authorization header, a JSON field) never survives redact(), whatever
// the password and the text around it.
#include "fuzz_check.h"
#include "platform/diagnostics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace kelora;

namespace {

qsizetype occurrences(const QString& text, const QString& part) {
    return text.count(part);
}

// The text with the password in the place `form` puts it.
QString render(int form, const QString& pass, const QString& around) {
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(pass));
    switch (form) {
    case 0:
        return around + QStringLiteral(" http://alice:") + encoded +
               QStringLiteral("@panel.example.test/x ") + around;
    case 1:
        return around + QStringLiteral(" http://panel.example.test/player_api.php?username=alice&password=") +
               encoded + QStringLiteral("&action=get_live_streams ") + around;
    case 2:
        return around + QStringLiteral(" http://panel.example.test/live/alice/") + encoded +
               QStringLiteral("/1001.ts ") + around;
    case 3:
        return around + QStringLiteral(" /api/proxy/epg?url=") +
               QString::fromLatin1(
                   QUrl::toPercentEncoding(QStringLiteral("http://p.example.test/movie/alice/") + encoded +
                                           QStringLiteral("/7.mkv"))) +
               QStringLiteral(" ") + around;
    case 4:
        return around + QStringLiteral(" Authorization: Basic ") +
               QString::fromLatin1(pass.toUtf8().toBase64()) + QStringLiteral(" ") + around;
    default: {
        const QJsonObject o{{QStringLiteral("identity"), QStringLiteral("alice")},
                            {QStringLiteral("password"), pass}};
        return around + QLatin1Char(' ') +
               QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char(' ') + around;
    }
    }
}

// How the password looks inside the text of `form`.
QString visible(int form, const QString& pass) {
    if (form == 4)
        return QString::fromLatin1(pass.toUtf8().toBase64());
    if (form == 5) {
        const QString json = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("p"), pass}}).toJson(QJsonDocument::Compact));
        return json.mid(6, json.size() - 8); // {"p":"...."}
    }
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(pass));
    return form == 3 ? QString::fromLatin1(QUrl::toPercentEncoding(encoded)) : encoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int form = data[0] % 6;
    // The password, then after the first NUL the text around the secret.
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = rest.indexOf('\0');
    const QString pass = QString::fromUtf8(cut < 0 ? rest : rest.left(cut));
    const QString around = cut < 0 ? QString() : QString::fromUtf8(rest.mid(cut + 1));

    const QString shown = visible(form, pass);
    // Short secrets are found in any text by chance, and "*" is what redaction writes.
    if (shown.size() < 4 || shown.contains(QLatin1Char('*')))
        return 0;
    const QString text = render(form, pass, around);
    // Whatever the surrounding text holds of the secret by itself may stay; the secret may not.
    const qsizetype natural = occurrences(render(form, QString(pass.size(), QChar(0x1)), around), shown);
    FUZZ_CHECK(occurrences(redact(text), shown) <= natural);
    return 0;
}
