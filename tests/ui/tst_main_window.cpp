#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Kelora_ShellPlugin)

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void opensConfiguredWindow() {
        QQmlApplicationEngine engine;
        engine.load(QUrl(QStringLiteral("qrc:/Kelora/Shell/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QStringLiteral("Kelora IPTV Player"));
        QCOMPARE(window->size(), QSize(1400, 900));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        QCOMPARE(window->color(), QColor("#0a0e1a"));
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint) == false);
        const QImage shot = window->grabWindow();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(1400, 900));
        QCOMPARE(QColor(shot.pixel(5, 5)), QColor("#0a0e1a"));
    }

    void waitingCardTexts() {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData(
            "import QtQuick\nimport Kelora.Shell\nWindow { width: 400; height: 300; visible: true\n"
            "LoadingScreen { objectName: \"card\"; anchors.fill: parent } }");
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        QVERIFY(window);
        auto* card = window->findChild<QQuickItem*>("card");
        QVERIFY(card);
        QStringList texts;
        for (QQuickItem* item : card->findChildren<QQuickItem*>())
            if (item->property("text").isValid())
                texts << item->property("text").toString();
        QCOMPARE(texts, (QStringList{"Kelora IPTV Player", "Version 0.9.0", "Loading..."}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
