#include "downloads/download_probe.h"
#include "downloads/picture_access.h"
#include "fixture_server.h"
#include "host/address_check.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kelora;

Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)

namespace {
// A name the test resolves to loopback, which the harness does not trust (unlike media.test).
constexpr auto pinnedName = "pinned.test";

// A 1x1 PNG.
const QByteArray tinyPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

bool requested(const test::FixtureServer& server, const QString& path) {
    for (const QJsonValue& logged : server.requests())
        if (logged["path"].toString() == path)
            return true;
    return false;
}
} // namespace

// What a provider names (texts, pictures, addresses) reaches the screen as text, and the network
// only through the address check.
class TestOutsideContent : public QObject {
    Q_OBJECT
    test::FixtureServer m_server;
    QTemporaryDir m_cache;
    std::unique_ptr<PictureAccessFactory> m_pictures;
    std::unique_ptr<QQmlEngine> m_engine;

    QString pinnedUrl(const QString& path) const {
        return u"http://%1:%2%3"_s.arg(QLatin1String(pinnedName)).arg(m_server.port()).arg(path);
    }

    std::unique_ptr<QObject> create(const QByteArray& qml) {
        QQmlComponent component(m_engine.get());
        component.setData(qml, QUrl(u"qrc:/test/Inline.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning() << component.errors();
        return object;
    }

    // Fetches through the QML engine's network access, as an Image would.
    QNetworkReply::NetworkError fetch(const QString& url, QByteArray* body = nullptr) {
        std::unique_ptr<QNetworkAccessManager> manager(m_pictures->create(nullptr));
        std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(url))));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
            return QNetworkReply::UnknownNetworkError;
        if (body)
            *body = reply->readAll();
        return reply->error();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.isRunning());
        qputenv("KELORA_TEST_RESOLVE",
                (m_server.resolveEntry() +
                 u",%1:%2:127.0.0.1"_s.arg(QLatin1String(pinnedName)).arg(m_server.port()))
                    .toUtf8());
        m_pictures = std::make_unique<PictureAccessFactory>(m_cache.path());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(u"qrc:/"_s);
        m_engine->setNetworkAccessManagerFactory(m_pictures.get());
    }
    void init() { m_server.reset(); }

    // Every text element of the screens is the kit's plain Label, nothing sets another text
    // format, and every picture from outside goes through RemoteImage.
    void screensDrawOutsideTextPlain() {
        const QRegularExpression rawText(uR"(\b(Text|TextEdit|TextArea|QQC\.Label|T\.Label)\s*\{)"_s);
        const QRegularExpression format(uR"(textFormat\s*:(?!\s*Text\.PlainText\b))"_s);
        const QRegularExpression rawImage(uR"(\b(Image|AnimatedImage|BorderImage)\s*\{)"_s);
        QStringList faults;
        int files = 0;
        QDirIterator it(QStringLiteral(KELORA_SOURCE_DIR "/src/ui"), {u"*.qml"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString& line = lines.at(i);
                const QString where = u"%1:%2: "_s.arg(path.mid(path.indexOf(u"/src/ui/"_s) + 1)).arg(i + 1);
                if (name != u"Label.qml"_s && rawText.match(line).hasMatch())
                    faults << where + u"text element other than Label"_s;
                if (format.match(line).hasMatch())
                    faults << where + u"text format other than plain"_s;
                // The kit's own pictures come from the program's resources.
                if (name != u"RemoteImage.qml"_s && rawImage.match(line).hasMatch() &&
                    !lines.mid(i, 8).join(u'\n').contains(u"Qt.resolvedUrl("_s))
                    faults << where + u"picture not drawn by RemoteImage"_s;
            }
        }
        QVERIFY(files > 20);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A name carrying markup is drawn as its characters: the picture it names is never fetched.
    // A bare Text beside it, given the same markup, shows that the engine would have fetched it.
    void markupInNamesIsNotFetched() {
        const QString tracked = m_server.namedUrl(u"/track"_s), control = m_server.namedUrl(u"/control"_s);
        const QByteArray qml = u"import QtQuick\nimport Kelora.Controls\nItem {\n"
                               "  property alias shown: label.text\n"
                               "  Label { id: label; text: '<img src=\"%1\">'; width: 200 }\n"
                               "  Text { text: '<img src=\"%2\">' }\n}\n"_s.arg(tracked, control)
                                   .toUtf8();
        const auto object = create(qml);
        QVERIFY(object);
        QTRY_VERIFY_WITH_TIMEOUT(requested(m_server, u"/control"_s), 20000);
        QVERIFY(!requested(m_server, u"/track"_s));
        QCOMPARE(object->property("shown").toString(), u"<img src=\"%1\">"_s.arg(tracked));
    }

    // Only http(s) addresses reach an Image: a provider's file:, qrc:, data: or relative address
    // draws nothing.
    void pictureSchemes_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("file") << "file:///etc/hostname" << false;
        QTest::newRow("qrc") << "qrc:/qt/qml/Kelora/Controls/logo.svg" << false;
        QTest::newRow("data") << "data:image/png;base64," + QString::fromLatin1(tinyPng.toBase64()) << false;
        QTest::newRow("relative") << "logo.svg" << false;
        QTest::newRow("no host") << "http:///x.png" << false;
        QTest::newRow("http") << "HTTP://cdn.example.com/x.png" << true;
    }
    void pictureSchemes() {
        QFETCH(QString, address);
        QFETCH(bool, loaded);
        const auto image = create("import Kelora.Controls\nRemoteImage { }\n");
        QVERIFY(image);
        image->setProperty("address", address);
        QCOMPARE(image->property("source").toUrl().isEmpty(), !loaded);
    }

    // The network side of pictures: the address each connection actually uses is checked, also
    // after a redirect and when a harmless-looking name resolves to this machine; the account
    // server is out of reach; an endless body stops at the limit.
    void pictureFetches_data() {
        QTest::addColumn<QJsonObject>("route");
        QTest::addColumn<QString>("url"); // %1 = a name under which the fixture is trusted
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("unreached"); // a path the fixture must not see
        const QJsonObject png{{"path", "/logo.png"},
                              {"body_b64", QString::fromLatin1(tinyPng.toBase64())},
                              {"headers", QJsonObject{{"Content-Type", "image/png"}}}};
        const int denied = QNetworkReply::ContentAccessDenied;
        QTest::newRow("allowed") << png << "%1/logo.png" << int(QNetworkReply::NoError) << "";
        QTest::newRow("loopback literal") << png << "http://127.0.0.1:%2/logo.png" << denied << "/logo.png";
        QTest::newRow("name resolving to loopback") << png << "%3/logo.png" << denied << "/logo.png";
        QTest::newRow("redirect to that name")
            << QJsonObject{{"path", "/r"}, {"redirect", "http://pinned.test:%2/logo.png"}} << "%1/r" << denied
            << "/logo.png";
        QTest::newRow("redirect to file")
            << QJsonObject{{"path", "/r"}, {"redirect", "file:///etc/hostname"}} << "%1/r" << denied << "";
        QTest::newRow("endless body") << QJsonObject{{"path", "/endless.png"}, {"endless", true}}
                                      << "%1/endless.png" << int(QNetworkReply::UnknownContentError) << "";
    }
    void pictureFetches() {
        QFETCH(QJsonObject, route);
        QFETCH(QString, url);
        QFETCH(int, error);
        QFETCH(QString, unreached);
        const QString port = QString::number(m_server.port());
        if (route.contains("redirect"))
            route["redirect"] = route["redirect"].toString().replace(u"%2"_s, port);
        m_server.route(route);
        url = url.replace(u"%1"_s, m_server.namedUrl({}))
                  .replace(u"%2"_s, port)
                  .replace(u"%3"_s, pinnedUrl({}));
        url += u"?case="_s + QString::fromLatin1(QTest::currentDataTag()); // past the disk cache
        QByteArray body;
        QCOMPARE(int(fetch(url, &body)), error);
        if (error == QNetworkReply::NoError)
            QCOMPARE(body, tinyPng);
        else
            QVERIFY(body.isEmpty());
        if (!unreached.isEmpty())
            QVERIFY(!requested(m_server, unreached));
    }

    void accountServerIsOutOfReach() {
        m_server.route({{"path", "/api/health"}, {"body", "{}"}});
        address_check::setAccountServer(m_server.namedUrl({}));
        const auto error = fetch(m_server.namedUrl(u"/api/health"_s));
        const auto probe = probeDownload(m_server.namedUrl(u"/api/health"_s));
        address_check::setAccountServer({});
        QCOMPARE(error, QNetworkReply::ContentAccessDenied);
        QVERIFY(probe.isOk() && !probe.value().supported);
        QVERIFY(!requested(m_server, u"/api/health"_s));
    }

    // Downloads judge the same way: a name that resolves to this machine is refused at connect.
    void downloadsJudgeConnectedAddresses() {
        m_server.route({{"path", "/a.mp4"}, {"body", QString(100, 'x')}, {"ranges", true}});
        const auto refused = probeDownload(pinnedUrl(u"/a.mp4"_s));
        QVERIFY(refused.isOk());
        QCOMPARE(refused.value().reason.value_or(QString()),
                 u"Local/private download addresses are not allowed"_s);
        QVERIFY(!requested(m_server, u"/a.mp4"_s));
        const auto allowed = probeDownload(m_server.namedUrl(u"/a.mp4"_s));
        QVERIFY(allowed.isOk() && allowed.value().supported);
    }
};

QTEST_MAIN(TestOutsideContent)
#include "tst_outside_content.moc"
