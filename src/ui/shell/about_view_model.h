#pragma once

#include "host/host_bridge.h"
#include "key_help.h"
#include "platform/version.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// What the About dialog shows: name, version, platform and build kind. Platform and build are
// fixed when the holder is created; the host is asked for its version once, and a non-empty
// answer replaces the UI's own version. Without a host the build is a "Web app".
class AboutViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(kelora::HostBridge* host READ host WRITE setHost NOTIFY hostChanged FINAL)
    Q_PROPERTY(QString appName READ appName CONSTANT FINAL)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged FINAL)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionChanged FINAL)
    Q_PROPERTY(QString platform READ platform CONSTANT FINAL)
    Q_PROPERTY(QString build READ build NOTIFY hostChanged FINAL)
    // The keys table.
    Q_PROPERTY(QList<kelora::KeyHelp> keys READ keys CONSTANT FINAL)
public:
    using QObject::QObject;

    // "Android TV", "macOS", "Windows", "Linux", else "Web".
    static QString platformName();
    // The version, then " ({platform})" unless the platform is "Web".
    static QString versionText(const QString& version, const QString& platform);

    HostBridge* host() const { return m_host; }
    void setHost(HostBridge* host);
    QString appName() const;
    QString version() const { return m_version; }
    QString versionText() const { return versionText(m_version, platform()); }
    QString platform() const { return platformName(); }
    QString build() const;
    QList<KeyHelp> keys() const { return keyHelp(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void hostChanged();
    void versionChanged();

private:
    QCoro::Task<void> askVersion();

    QPointer<HostBridge> m_host;
    QString m_version = QString::fromLatin1(app::version);
    bool m_asked = false;
};

} // namespace kelora
