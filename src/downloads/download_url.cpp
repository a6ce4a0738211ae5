/*
 * Decides from the text of a URL whether it may be fetched. validateDownloadUrl narrows the host
 * down step by step: name rules first, then an IPv6 literal, then parseIpv4, whose number goes to
 * the address_check range test. A host name that is not an address passes without being looked up
 * here, so a pass says nothing about where that name leads.
 */
#include "download_url.h"

#include "host/address_check.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>

using namespace Qt::StringLiterals;

#endif

namespace kelora {

namespace {

// Invalid and NotIpv4 must stay apart: validateDownloadUrl rejects the first but lets the second
// through as an ordinary host name.
enum class Ipv4Parse { NotIpv4, Invalid, Ok };

// URL-standard IPv4 host parsing: 1 to 4 parts, each decimal, 0x-hex or 0-octal, the last part
// filling the remaining bytes ("127.1", "0x7f000001" and "2130706433" are all 127.0.0.1).
bool parseIpv4Number(const QString& part, uint64_t& out) {
    QString digits = part;
    int base = 10;
    if (digits.size() >= 2 &&
        (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X")))) {
        digits = digits.mid(2);
        base = 16;
    } else if (digits.size() >= 2 && digits.startsWith(QLatin1Char('0'))) {
        digits = digits.mid(1);
        base = 8;
    }
    // A bare "0x" counts as zero. So does an empty part, which is why parseIpv4 tests for
    // emptiness itself.
    if (digits.isEmpty()) {
        out = 0;
        return true;
    }
    if (digits.size() > 20)
        return false;
    bool ok = false;
    out = digits.toULongLong(&ok, base);
    return ok;
}

Ipv4Parse parseIpv4(QString host, uint32_t& address) {
    QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    if (parts.isEmpty())
        return Ipv4Parse::NotIpv4;
    // Only a host whose last part is numeric is an IPv4 address at all.
    uint64_t lastValue = 0;
    // "example.com" leaves here, while "foo.1" goes on and ends as Invalid because "foo" is no
    // number.
    if (!parseIpv4Number(parts.last(), lastValue))
        return Ipv4Parse::NotIpv4;
    if (parts.size() > 4)
        return Ipv4Parse::Invalid;
    std::array<uint64_t, 4> values{};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty() || !parseIpv4Number(parts[i], values[static_cast<size_t>(i)]))
            return Ipv4Parse::Invalid;
    }
    const auto n = static_cast<size_t>(parts.size());
    for (size_t i = 0; i + 1 < n; ++i)
        if (values[i] > 255)
            return Ipv4Parse::Invalid;
    // The last part fills the 5 - n bytes left over, so its limit is 2^32 for one part, 2^24 for
    // two and 256 for four. "127.1" has n = 2, and 127 << 24 plus 1 gives 0x7f000001. The limit
    // also keeps the sum within 32 bits for the cast below.
    if (values[n - 1] >= (uint64_t{1} << (8 * (5 - n))))
        return Ipv4Parse::Invalid;
    uint64_t result = values[n - 1];
    for (size_t i = 0; i + 1 < n; ++i)
        result += values[i] << (8 * (3 - i));
    address = static_cast<uint32_t>(result);
    return Ipv4Parse::Ok;
}

} // namespace

Status validateDownloadUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return Status::fail(u"Invalid download URL"_s);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return Status::fail(u"Only http/https download URLs are allowed"_s);
    // The encoded form is ASCII, so the suffix tests and the address parsing see one spelling of
    // an international name.
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return Status::fail(u"Download URL must include a host"_s);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // "localhost." is the same host as "localhost".
    QString name = host;
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")) ||
        name.endsWith(QLatin1String(".local")))
        return Status::fail(u"Local download hosts are not allowed"_s);

    const QString privateText = u"Local/private download addresses are not allowed"_s;
    if (address_check::isAccountServer(text.trimmed()))
        return Status::fail(privateText);
    // QUrl has already split off the port, so a colon here belongs to an IPv6 literal.
    if (host.contains(QLatin1Char(':'))) {
        std::array<unsigned char, 16> bytes{};
        if (inet_pton(AF_INET6, host.toLatin1().constData(), bytes.data()) != 1)
            return Status::fail(u"Invalid download URL"_s);
        // An IPv4-mapped address (::ffff:a.b.c.d) reaches the IPv4 host.
        const bool mapped =
            std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
            bytes[10] == 0xff && bytes[11] == 0xff;
        if (mapped)
            return address_check::isPrivateV4(uint32_t{bytes[12]} << 24 | uint32_t{bytes[13]} << 16 |
                                              uint32_t{bytes[14]} << 8 | bytes[15])
                       ? Status::fail(privateText)
                       : okStatus();
        return address_check::isPrivateV6(bytes) ? Status::fail(privateText) : okStatus();
    }
    uint32_t address = 0;
    switch (parseIpv4(host, address)) {
    case Ipv4Parse::Invalid:
        return Status::fail(u"Invalid download URL"_s);
    case Ipv4Parse::Ok:
        if (address_check::isPrivateV4(address))
            return Status::fail(privateText);
        break;
    case Ipv4Parse::NotIpv4:
        break;
    }
    return okStatus();
}

} // namespace kelora
