#include "account_server.h"
#include "test_env.h"
#include "test_services.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_BrowsePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ShellPlugin)

// The screens around signing in, driven by keys and clicks against the real account server.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        if (!m_services) {
            m_data = std::make_unique<kelora::test::TempDataDir>();
            m_server = std::make_unique<kelora::test::AccountServer>();
            if (!m_server->isRunning())
                qFatal("the account server did not start");
            m_services = std::make_unique<kelora::test::TestServices>(m_server.get());
        }
        if (!m_registered)
            qmlRegisterSingletonInstance("Kelora.Test", 1, 0, "TestServices", m_services.get());
        m_registered = true;
    }
    void cleanupTestCase() {
        m_services.reset();
        m_server.reset();
    }

private:
    std::unique_ptr<kelora::test::TempDataDir> m_data;
    std::unique_ptr<kelora::test::AccountServer> m_server;
    std::unique_ptr<kelora::test::TestServices> m_services;
    bool m_registered = false;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_shell_screens, Setup)
#include "tst_shell_screens.moc"
