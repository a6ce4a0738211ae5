/*
 * Maps the demo host name to the loopback address given in an environment variable. parsed reads
 * and checks the variable anew on every call, and the other functions build on it: a host and port
 * text, a libcurl entry, or a rewritten URL. When the variable is unset or malformed, the mapping
 * is simply off.
 */
#include "demo_host.h"

#include <array>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace kelora::demo_host {

namespace {
struct Address {
    QString host;
    int port = 0;
};

std::optional<Address> parsed() {
    const QString text = qEnvironmentVariable(addressVariable).trimmed();
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Rejects both a missing colon (-1) and an empty host (0).
    if (colon <= 0)
        return std::nullopt;
    const QString host = text.left(colon);
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    // Dotted-quad IPv4 in 127.0.0.0/8 only: the mapping can never send the name off this machine.
    std::array<unsigned char, 4> bytes{};
    if (inet_pton(AF_INET, host.toLatin1().constData(), bytes.data()) != 1 || bytes[0] != 127)
        return std::nullopt;
    return Address{host, port};
}
} // namespace

std::optional<QString> address() {
    const auto a = parsed();
    if (!a)
        return std::nullopt;
    return a->host + QLatin1Char(':') + QString::number(a->port);
}

std::optional<QByteArray> curlConnectTo() {
    const auto a = address();
    if (!a)
        return std::nullopt;
    // HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT; an empty port matches every port of the name.
    return QByteArray(hostName) + "::" + a->toLatin1();
}

QUrl directUrl(const QUrl& url) {
    if (url.host().compare(QLatin1String(hostName), Qt::CaseInsensitive) != 0)
        return url;
    const auto a = parsed();
    if (!a)
        return url;
    // Only host and port change on the copy; scheme, path and query stay.
    QUrl direct = url;
    direct.setHost(a->host);
    direct.setPort(a->port);
    return direct;
}

QString directUrl(const QString& url) {
    const QUrl parsedUrl(url);
    // The text is returned as given unless the name matches, so other addresses are not re-encoded
    // by a trip through QUrl.
    if (!parsedUrl.isValid() || parsedUrl.host().compare(QLatin1String(hostName), Qt::CaseInsensitive) != 0)
        return url;
    return directUrl(parsedUrl).toString(QUrl::FullyEncoded);
}

} // namespace kelora::demo_host
