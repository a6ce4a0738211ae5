#include "fixture_server.h"
#include "host/host_bridge.h"
#include "host/native_fetch.h"
#include "platform/async.h"

#include <QCoroTask>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

class TestNativeFetch : public QObject {
    Q_OBJECT
    test::FixtureServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.isRunning()); }
    void init() { m_server.reset(); }

    void bodyAsText() {
        m_server.route({{"path", "/ok"}, {"body", "héllo"}});
        // invalid UTF-8 is replaced, a UTF-16 body is not decoded as UTF-16
        m_server.route({{"path", "/bad"},
                        {"body_b64", QString::fromLatin1(QByteArray("a\xff"
                                                                    "b")
                                                             .toBase64())}});
        m_server.route({{"path", "/utf16"},
                        {"headers", QJsonObject{{"Content-Type", "text/plain; charset=utf-16le"}}},
                        {"body_b64", QString::fromLatin1(QByteArray("h\0i\0", 4).toBase64())}});
        HostBridge bridge;
        QCOMPARE(
            kelora::waitFor(bridge.invoke("fetch_url", {{"url", m_server.url("/ok")}})).value().toString(),
            u"héllo"_s);
        QCOMPARE(fetchUrl(m_server.url("/bad")).value(), u"a\uFFFDb"_s);
        QCOMPARE(fetchUrl(m_server.url("/utf16")).value(), QString::fromLatin1("h\0i\0", 4));
        // a character split between two chunks is decoded whole
        m_server.route({{"path", "/split"}, {"body", "héllo"}, {"chunk_size", 2}, {"chunk_delay_ms", 20}});
        QCOMPARE(fetchUrl(m_server.url("/split")).value(), u"héllo"_s);
    }

    void bodySizeLimit_data() {
        QTest::addColumn<bool>("announced");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("fits");
        QTest::newRow("announced, over") << true << 999LL << false;
        QTest::newRow("unannounced, over") << false << 999LL << false;
        QTest::newRow("announced, exactly") << true << 1000LL << true;
        QTest::newRow("unannounced, exactly") << false << 1000LL << true;
    }
    void bodySizeLimit() {
        QFETCH(bool, announced);
        QFETCH(qint64, limit);
        QFETCH(bool, fits);
        m_server.route({{"path", "/big"}, {"body", QString(1000, 'x')}, {"no_length", !announced}});
        const auto r = fetchUrl(m_server.url("/big"), 10000, limit);
        if (fits)
            QCOMPARE(r.value(), QString(1000, 'x'));
        else
            QCOMPARE(r.error(), u"Failed to read response body: the body is larger than 999 bytes"_s);
    }

    void failures_data() {
        QTest::addColumn<QJsonObject>("route");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("404") << QJsonObject{{"path", "/x"}, {"status", 404}, {"body", "gone"}}
                             << "HTTP 404 Not Found from ";
        QTest::newRow("unknown status")
            << QJsonObject{{"path", "/x"}, {"status", 599}} << "HTTP 599 <unknown status code> from ";
        QTest::newRow("hang-up mid-body")
            << QJsonObject{{"path", "/x"}, {"body", QString(100000, 'a')}, {"hangup_after", 1000}}
            << "Failed to read response body: ";
        QTest::newRow("redirect loop")
            << QJsonObject{{"path", "/x"}, {"redirect", "/x"}} << "Failed to fetch ";
    }
    void failures() {
        QFETCH(QJsonObject, route);
        QFETCH(QString, errorStart);
        m_server.route(route);
        const QString url = m_server.url("/x");
        const auto r = fetchUrl(url);
        QVERIFY(!r.isOk());
        QVERIFY2(r.error().startsWith(errorStart), qPrintable(r.error()));
        if (errorStart.startsWith("HTTP"))
            QCOMPARE(r.error(), errorStart + url);
    }

    void redirectsAreFollowed() {
        m_server.route({{"path", "/final"}, {"body", "done"}});
        QJsonObject hop{{"path", "/hop1"}, {"redirect", "/final"}};
        m_server.route(hop);
        QCOMPARE(fetchUrl(m_server.url("/hop1")).value(), u"done"_s);
        // the error names the URL the caller passed, not the redirected one
        m_server.route({{"path", "/hop2"}, {"redirect", "/missing"}});
        QCOMPARE(fetchUrl(m_server.url("/hop2")).error(), "HTTP 404 Not Found from " + m_server.url("/hop2"));
    }

    void timeLimitCoversTheWholeRequest() {
        m_server.route(
            {{"path", "/slow"}, {"body", QString(10, 'a')}, {"chunk_size", 1}, {"chunk_delay_ms", 300}});
        // The body would take 3 s in all; a 1 s limit must end the request with an error.
        const auto r = fetchUrl(m_server.url("/slow"), 1000);
        QVERIFY(!r.isOk());
    }

    // The app's typed calls and the `fetch_url` command answer alike, text for text: the body, or
    // the same error; the bytes are that text's UTF-8, and a reply of another status keeps it.
    void typedCallsAnswerAsTheCommand_data() {
        QTest::addColumn<QJsonObject>("route");
        QTest::addColumn<int>("status");
        QTest::newRow("body") << QJsonObject{{"path", "/t"}, {"body", "héllo"}} << 200;
        QTest::newRow("invalid UTF-8")
            << QJsonObject{{"path", "/t"}, {"body_b64", QString::fromLatin1(QByteArray("a\xff").toBase64())}}
            << 200;
        QTest::newRow("404") << QJsonObject{{"path", "/t"}, {"status", 404}, {"body", "gone"}} << 404;
        QTest::newRow("hang-up mid-body")
            << QJsonObject{{"path", "/t"}, {"body", QString(100000, 'a')}, {"hangup_after", 1000}} << 0;
        QTest::newRow("refused") << QJsonObject() << 0;
    }
    void typedCallsAnswerAsTheCommand() {
        QFETCH(QJsonObject, route);
        QFETCH(int, status);
        QString url = u"http://127.0.0.1:1/t"_s;
        if (!route.isEmpty()) {
            m_server.route(route);
            url = m_server.url("/t");
        }
        HostBridge bridge;
        const CommandResult command = kelora::waitFor(bridge.invoke("fetch_url", {{"url", url}}));
        const auto text = kelora::waitFor(native::fetchText({url}));
        const auto bytes = kelora::waitFor(native::fetchBytes({url}));
        QCOMPARE(text.isOk(), command.isOk());
        QCOMPARE(bytes.isOk(), command.isOk());
        if (command) {
            QCOMPARE(text.value(), command.value().toString());
            QCOMPARE(bytes.value(), command.value().toString().toUtf8());
        } else {
            QCOMPARE(text.error(), command.error());
            QCOMPARE(bytes.error(), command.error());
        }
        const auto reply = kelora::waitFor(native::fetchReply({url}));
        QCOMPARE(reply.isOk(), status != 0);
        if (reply) {
            QCOMPARE(reply.value().status, status);
            QCOMPARE(reply.value().body, status == 200 ? command.value().toString().toUtf8() : "gone");
        } else {
            QCOMPARE(reply.error(), command.error());
        }
    }

    void refusedConnection() {
        const auto r = fetchUrl("http://127.0.0.1:1/x");
        QVERIFY(r.error().startsWith("Failed to fetch http://127.0.0.1:1/x: "));
    }
};

QTEST_GUILESS_MAIN(TestNativeFetch)
#include "tst_native_fetch.moc"
