#include "account/account_client.h"
#include "account/session_controller.h"
#include "account/session_store.h"
#include "host/host_bridge.h"
#include "ui/controls/app_info.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_BrowsePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ShellPlugin)

using namespace kelora;

class TestMainWindow : public QObject {
    Q_OBJECT
    SessionStore m_store;
    // Never asked to restore: the window stays on the session check.
    SessionController m_session{
        std::make_shared<AccountClient>(&m_store, QStringLiteral("http://127.0.0.1:9"))};
    HostBridge m_host;

    // A colour of the one Theme, read the way the screens read it.
    static QColor themeColor(QQmlEngine& engine, const QByteArray& name) {
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Kelora.Controls\nQtObject { readonly property color value: Theme." +
                name + " }",
            QUrl());
        std::unique_ptr<QObject> reader(component.create());
        return reader ? reader->property("value").value<QColor>() : QColor();
    }

    std::unique_ptr<QQmlApplicationEngine> loadMain() {
        auto engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->setInitialProperties(
            {{"session", QVariant::fromValue(&m_session)}, {"host", QVariant::fromValue(&m_host)}});
        engine->load(QUrl(QStringLiteral("qrc:/Kelora/Shell/Main.qml")));
        return engine;
    }

private slots:
    void opensConfiguredWindow() {
        auto engine = loadMain();
        QCOMPARE(engine->rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QColor background = themeColor(*engine, "background");
        QVERIFY(background.isValid());
        QCOMPARE(window->title(), QStringLiteral("Kelora IPTV Player"));
        QCOMPARE(window->size(), QSize(1400, 900));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        QCOMPARE(window->color(), background);
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint) == false);
        const QImage shot = window->grabWindow();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(1400, 900));
    }

    void waitsForTheSessionCheck() {
        auto engine = loadMain();
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        QVERIFY(window);
        auto* card = window->findChild<QQuickItem*>("checkingSession");
        QVERIFY(card);
        QVERIFY(card->isVisible());
        QStringList texts;
        for (QQuickItem* item : card->findChildren<QQuickItem*>())
            if (item->property("text").isValid() && item->isVisible())
                texts << item->property("text").toString();
        QCOMPARE(texts,
                 (QStringList{AppInfo::name(), "Version " + AppInfo::version(), "Checking session..."}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
