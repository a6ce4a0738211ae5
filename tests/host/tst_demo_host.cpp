#include "host/demo_host.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

class TestDemoHost : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv(demo_host::addressVariable); }

    // Only a loopback IPv4 address with a port is honoured: the mapping can never send the demo
    // name (or anything else) off this machine.
    void address_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("loopback") << "127.0.0.1:43210"
                                  << "127.0.0.1:43210";
        QTest::newRow("other loopback") << " 127.0.1.1:8 "
                                        << "127.0.1.1:8";
        QTest::newRow("unset") << ""
                               << "";
        QTest::newRow("no port") << "127.0.0.1"
                                 << "";
        QTest::newRow("port 0") << "127.0.0.1:0"
                                << "";
        QTest::newRow("port too big") << "127.0.0.1:65536"
                                      << "";
        QTest::newRow("private network") << "10.0.0.1:80"
                                         << "";
        QTest::newRow("public") << "93.184.216.34:80"
                                << "";
        QTest::newRow("name") << "localhost:80"
                              << "";
        QTest::newRow("short form") << "127.1:80"
                                    << "";
        QTest::newRow("ipv6") << "[::1]:80"
                              << "";
    }
    void address() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        qputenv(demo_host::addressVariable, value.toUtf8());
        QCOMPARE(demo_host::address().value_or(QString()), expected);
        QCOMPARE(demo_host::curlConnectTo().value_or(QByteArray()),
                 expected.isEmpty() ? QByteArray() : "kelora-demo.test::" + expected.toLatin1());
    }

    void directUrl_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString a = u"127.0.0.1:4000"_s;
        QTest::newRow("demo host") << a << "http://kelora-demo.test/hls/1100.m3u8"
                                   << "http://127.0.0.1:4000/hls/1100.m3u8";
        QTest::newRow("port and query kept apart")
            << a << "http://KELORA-DEMO.test:80/movie/u/p/1.mkv?x=a%20b"
            << "http://127.0.0.1:4000/movie/u/p/1.mkv?x=a%20b";
        QTest::newRow("other host") << a << "http://example.com/a.png"
                                    << "http://example.com/a.png";
        QTest::newRow("name inside another") << a << "http://kelora-demo.test.example.com/a"
                                             << "http://kelora-demo.test.example.com/a";
        QTest::newRow("no mapping") << ""
                                    << "http://kelora-demo.test/a"
                                    << "http://kelora-demo.test/a";
    }
    void directUrl() {
        QFETCH(QString, address);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        qputenv(demo_host::addressVariable, address.toUtf8());
        QCOMPARE(demo_host::directUrl(url), expected);
        QCOMPARE(demo_host::directUrl(QUrl(url)), QUrl(expected));
    }
};

QTEST_GUILESS_MAIN(TestDemoHost)
#include "tst_demo_host.moc"
