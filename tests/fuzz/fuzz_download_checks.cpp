// What decides whether a media URL may be downloaded: the URL check and the reading of the
// server's headers. An accepted URL never names this machine or a private network however its
// address is spelled, and the header verdict is consistent with the numbers it reports.
#include "downloads/download_probe.h"
#include "downloads/download_url.h"
#include "fuzz_check.h"

#include <QHostAddress>
#include <QList>
#include <QUrl>
#include <arpa/inet.h>

using namespace kelora;

namespace {

// What the system resolver makes of a numeric host, in the many spellings inet_aton takes
// ("127.1", "0x7f.0.0.1", "2130706433").
void checkAcceptedHost(const QString& url) {
    QString host = QUrl(url.trimmed(), QUrl::StrictMode).host(QUrl::FullyEncoded).toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    FUZZ_CHECK(!host.isEmpty());
    FUZZ_CHECK(host != QLatin1String("localhost"));
    QHostAddress address;
    in_addr v4{};
    if (inet_aton(host.toLatin1().constData(), &v4) != 0)
        address = QHostAddress(ntohl(v4.s_addr));
    else if (!address.setAddress(host))
        return;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const quint32 inner = address.toIPv4Address(&mapped);
        if (mapped)
            address = QHostAddress(inner);
    }
    FUZZ_CHECK(!address.isLoopback());
    FUZZ_CHECK(!address.isLinkLocal());
    FUZZ_CHECK(!address.isMulticast());
    FUZZ_CHECK(!address.isNull());
    for (const char* net : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "0.0.0.0/32", "fc00::/7"})
        FUZZ_CHECK(!address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(net))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const int statuses[] = {200, 206, 204, 299};
    const int status = statuses[data[0] % 4];
    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split('\n');
    const QString url = QString::fromUtf8(lines.value(0));

    if (validateDownloadUrl(url))
        checkAcceptedHost(url);

    HttpHeaders headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            headers.add(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
        if (const auto n = parseHeaderU64(lines[i])) {
            // The number written back is the text without its sign and leading zeros.
            QByteArray digits = lines[i].startsWith('+') ? lines[i].mid(1) : lines[i];
            while (digits.size() > 1 && digits.startsWith('0'))
                digits.remove(0, 1);
            FUZZ_CHECK(QByteArray::number(*n) == digits);
        }
    }
    const DownloadProbeResult r = analyseHeaders(url, status, headers);
    FUZZ_CHECK(r.supported != r.reason.has_value());
    if (r.supported)
        FUZZ_CHECK(r.contentLength && *r.contentLength > 0);
    (void)r.toJson();
    return 0;
}
