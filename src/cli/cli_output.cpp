#include "cli.h"
#include "platform/json_writer.h"

#include <QJsonValue>
#include <algorithm>
#include <cstdio>

namespace kelora::cli {

namespace {
// A text result (fetch_url's body) is written piece by piece rather than copied whole once more.
void printJsonText(const QString& text) {
    constexpr qsizetype piece = 1 << 20;
    std::fputc('"', stdout);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(piece, text.size() - at);
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
            ++n; // keep a surrogate pair together
        QByteArray out;
        json::appendString(out, text.mid(at, n));
        std::fwrite(out.constData() + 1, 1, static_cast<size_t>(out.size() - 2), stdout);
        at += n;
    }
    std::fputs("\"\n", stdout);
    std::fflush(stdout);
}
} // namespace

void printJson(const QJsonValue& value, const json::KeyOrders& orders) {
    if (value.isString()) {
        printJsonText(value.toString());
        return;
    }
    const QByteArray text = json::write(value, orders);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace kelora::cli
