#include "cli.h"
#include "platform/json_writer.h"

#include <QJsonValue>
#include <cstdio>

namespace kelora::cli {

void printJson(const QJsonValue& value, const json::KeyOrders& orders) {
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
