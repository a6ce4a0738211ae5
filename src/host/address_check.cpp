/*
 * Decides which socket addresses a fetch may connect to, and whether a URL names the account
 * server. A raw sockaddr is reduced to an Endpoint and tested against the refused ranges; a
 * refused address passes only for the demo name at the demo's own address or for a listed test
 * name on loopback. The account server's host and port are process-wide state behind a mutex, and
 * no URL matches until they are set. The two checks are independent: connectionAllowed does not
 * consult the account server.
 */
#include "address_check.h"

#include "demo_host.h"

#include <QMutex>
#include <QStringList>
#include <QUrl>
#include <algorithm>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace kelora::address_check {

namespace {

bool inV4(uint32_t a, uint32_t net, int bits) {
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (a & mask) == (net & mask);
}

constexpr uint32_t v4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

struct Endpoint {
    bool v6 = false;
    uint32_t ipv4 = 0;
    std::array<unsigned char, 16> ipv6{};
    int port = 0;
};

bool endpointOf(const sockaddr* address, Endpoint& out) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        out.ipv4 = ntohl(in->sin_addr.s_addr);
        out.port = ntohs(in->sin_port);
        return true;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        out.v6 = true;
        std::copy_n(reinterpret_cast<const unsigned char*>(&in6->sin6_addr), 16, out.ipv6.begin());
        out.port = ntohs(in6->sin6_port);
        // An IPv4-mapped address reaches the IPv4 host.
        const auto& b = out.ipv6;
        if (std::all_of(b.begin(), b.begin() + 10, [](unsigned char c) { return c == 0; }) && b[10] == 0xff &&
            b[11] == 0xff) {
            out.v6 = false;
            out.ipv4 = v4(b[12], b[13], b[14], b[15]);
        }
        return true;
    }
    return false;
}

bool isLoopback(const Endpoint& e) {
    if (!e.v6)
        return inV4(e.ipv4, v4(127, 0, 0, 0), 8);
    return std::all_of(e.ipv6.begin(), e.ipv6.begin() + 15, [](unsigned char c) { return c == 0; }) &&
           e.ipv6[15] == 1;
}

bool isDemoAddress(const Endpoint& e) {
    const auto demo = demo_host::address();
    if (!demo || e.v6)
        return false;
    const qsizetype colon = demo->lastIndexOf(QLatin1Char(':'));
    in_addr parsed{};
    if (inet_pton(AF_INET, demo->left(colon).toLatin1().constData(), &parsed) != 1)
        return false;
    return ntohl(parsed.s_addr) == e.ipv4 && demo->mid(colon + 1).toInt() == e.port;
}

QMutex accountMutex;
QString accountHost;
int accountPort = -1;

QString hostKey(const QUrl& url) {
    // "example.test." and "example.test" name the same host, so case and trailing dots are dropped
    // before comparing.
    QString host = url.host().toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

int portOf(const QUrl& url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

void setAccountServer(const QString& url) {
    const QUrl parsed(url);
    QMutexLocker lock(&accountMutex);
    accountHost = hostKey(parsed);
    accountPort = portOf(parsed);
}

bool isAccountServer(const QString& url) {
    const QUrl parsed(url);
    QMutexLocker lock(&accountMutex);
    // The empty-host test matters when the account URL had no host: otherwise a URL without a host
    // and with the same port would match.
    return !accountHost.isEmpty() && hostKey(parsed) == accountHost && portOf(parsed) == accountPort;
}

bool isPrivateV4(uint32_t a) {
    return a == 0 || a == 0xFFFFFFFFu || inV4(a, v4(127, 0, 0, 0), 8) || inV4(a, v4(10, 0, 0, 0), 8) ||
           inV4(a, v4(172, 16, 0, 0), 12) || inV4(a, v4(192, 168, 0, 0), 16) ||
           inV4(a, v4(169, 254, 0, 0), 16) || inV4(a, v4(224, 0, 0, 0), 4) || inV4(a, v4(192, 0, 2, 0), 24) ||
           inV4(a, v4(198, 51, 100, 0), 24) || inV4(a, v4(203, 0, 113, 0), 24);
}

bool isPrivateV6(const std::array<unsigned char, 16>& b) {
    bool allZeroButLast = true;
    for (int i = 0; i < 15; ++i)
        allZeroButLast = allZeroButLast && b[static_cast<size_t>(i)] == 0;
    if (allZeroButLast && (b[15] == 0 || b[15] == 1))
        return true; // :: and ::1
    if (b[0] == 0xff)
        return true; // multicast
    // The mask ignores the lowest bit, so both fc and fd as first byte match (fc00::/7).
    if ((b[0] & 0xfe) == 0xfc)
        return true; // unique local
    // Only the top two bits of the second byte count, giving fe80 to febf (fe80::/10).
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)
        return true;                                                     // link-local
    return b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8; // documentation
}

bool connectionAllowed(const QString& host, const sockaddr* address) {
    Endpoint e;
    // Address families other than IPv4 and IPv6 are refused outright, since no range check applies
    // to them.
    if (!endpointOf(address, e))
        return false;
    if (!(e.v6 ? isPrivateV6(e.ipv6) : isPrivateV4(e.ipv4)))
        return true;
    if (host.compare(QLatin1String(demo_host::hostName), Qt::CaseInsensitive) == 0 && isDemoAddress(e))
        return true;
    const QStringList testNames =
        qEnvironmentVariable("KELORA_TEST_LOCAL_NAMES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return isLoopback(e) && testNames.contains(host, Qt::CaseInsensitive);
}

} // namespace kelora::address_check
