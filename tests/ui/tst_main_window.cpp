/*
 * Loads the program's real main QML window and checks its size, colours, title and first screen,
 * and that Settings in QML is the program's own object. The test object owns the settings, session
 * and host that the window is given, and each window test loads a fresh engine through loadMain.
 * The session is not asked to restore, so the window stays on its first screen. Expected sizes and
 * colours are read from the same Theme the screens use.
 */
#include "account/account_client.h"
#include "account/session_controller.h"
#include "account/session_store.h"
#include "host/host_bridge.h"
#include "platform/app_paths.h"
#include "platform/settings.h"
#include "test_env.h"
#include "ui/controls/app_info.h"
#include "ui/controls/settings_singleton.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

// The QML modules are static plugins. Without a reference from here the linker could leave one
// out, and an import of it would then fail at run time.
Q_IMPORT_QML_PLUGIN(Kelora_CorePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_BrowsePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ProvidersPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_LivePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_VodPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_SettingsPlugin)

using namespace kelora;

class TestMainWindow : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    // Initialised from the folder above it, and used in turn by the session below, so the order of
    // these members must not change.
    Settings m_settings{m_data.path()};
    SessionStore m_store;
    // Never asked to restore: the window stays on the session check.
    SessionController m_session{std::make_shared<AccountClient>(&m_store, u"http://127.0.0.1:9"_s),
                                m_settings};
    HostBridge m_host;

    // A value of the one Theme, read the way the screens read it.
    static QVariant theme(QQmlEngine& engine, const QByteArray& name) {
        // Builds a small object whose property is bound to the wanted Theme value. If it cannot be
        // created, the result is an invalid QVariant, which turns into 0 as a number and an
        // invalid colour, and the callers check for both.
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Kelora.Controls\nQtObject { readonly property var value: Theme." + name +
                " }",
            QUrl());
        std::unique_ptr<QObject> reader(component.create());
        return reader ? reader->property("value") : QVariant();
    }

    std::unique_ptr<QQmlApplicationEngine> loadMain() {
        auto engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(u"qrc:/"_s);
        // Must come before load, because the root object is created with these values. They point
        // to members of the test, so the returned engine has to be dropped before the test object
        // goes.
        engine->setInitialProperties(
            {{"session", QVariant::fromValue(&m_session)}, {"host", QVariant::fromValue(&m_host)}});
        engine->load(QUrl(u"qrc:/Kelora/Shell/Main.qml"_s));
        return engine;
    }

private slots:
    // Done before the tests create any engine, so that Settings in QML resolves to this object.
    void initTestCase() { SettingsSingleton::setInstance(&m_settings); }

    // QML's Settings are the owner's: what a screen writes is what the program stores.
    void settingsSingletonIsTheOwnersSettings() {
        m_settings.setDeviceId(u"device-1"_s);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Kelora.Controls\nQtObject {\n"
                          "    readonly property string device: Settings.deviceId\n"
                          "    function leaveOn(page) { Settings.shellState = { currentPage: page } }\n"
                          "}",
                          QUrl());
        std::unique_ptr<QObject> reader(component.create());
        QVERIFY2(reader, qPrintable(component.errorString()));
        QCOMPARE(reader->property("device").toString(), u"device-1"_s);
        // A QML function without type annotations takes its parameters as QVariant, so the
        // argument has to be passed as one for the call to be found.
        QVERIFY(QMetaObject::invokeMethod(reader.get(), "leaveOn", Q_ARG(QVariant, u"movies"_s)));
        // Read back through a separate store on the file, so the check covers the write itself and
        // not just the property.
        QCOMPARE(SettingsStore(AppPaths::settingsFile(m_data.path())).get(Settings::shellStateKey),
                 std::optional<QString>(uR"({"currentPage":"movies"})"_s));
    }

    void opensConfiguredWindow() {
        auto engine = loadMain();
        QCOMPARE(engine->rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        QVERIFY(window);
        // The size and the picture below are only dependable once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QColor background = theme(*engine, "background").value<QColor>();
        QVERIFY(background.isValid());
        const QSize size(theme(*engine, "windowWidth").toInt(), theme(*engine, "windowHeight").toInt());
        const QSize minimum(theme(*engine, "windowMinimumWidth").toInt(),
                            theme(*engine, "windowMinimumHeight").toInt());
        // Guards the comparisons below: a Theme value that could not be read would be 0.
        QVERIFY(!size.isEmpty() && !minimum.isEmpty());
        QCOMPARE(window->title(), AppInfo::name());
        QCOMPARE(window->size(), size);
        QCOMPARE(window->minimumSize(), minimum);
        QCOMPARE(window->color(), background);
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint) == false);
        const QImage shot = window->grabWindow();
        // The picture is in device pixels. At a ratio of 2 a window 800 wide gives a picture 1600
        // wide, and dividing gives 800 again.
        QCOMPARE(shot.size() / shot.devicePixelRatio(), size);
    }

    void waitsForTheSessionCheck() {
        auto engine = loadMain();
        // value(0) gives null for an empty list, so a failed load ends at the check below and not
        // in a crash.
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        QVERIFY(window);
        auto* card = window->findChild<QQuickItem*>("checkingSession");
        QVERIFY(card);
        QVERIFY(card->isVisible());
        QStringList texts;
        // Collects each visible text in the card and compares the full list, so an extra message,
        // such as an error, fails the test as well as a missing one.
        for (QQuickItem* item : card->findChildren<QQuickItem*>())
            if (item->property("text").isValid() && item->isVisible())
                texts << item->property("text").toString();
        QCOMPARE(texts,
                 (QStringList{AppInfo::name(), "Version " + AppInfo::version(), "Checking session..."}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
