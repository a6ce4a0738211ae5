#pragma once

#include "fixture_server.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings.h"
#include "provider/transport.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace kelora::test {

using Qt::Literals::StringLiterals::operator""_s;

// The fixture server with the fake Xtream panel and stream proxy plugin.
inline QStringList panelPlugin() {
    return {u"" KELORA_FIXTURES_DIR "/xtream_panel.py"_s};
}

// Credentials the fixture proxy accepts.
inline const QString proxyUser = u"proxyuser"_s;
inline const QString proxyPassword = u"proxypass"_s;

// Points the stream proxy configuration at `base` (use another host name than the panels URLs) (settings
// entry + credential store).
inline void configureProxy(Settings& settings, const QString& base, const QString& password = proxyPassword) {
    settings.setProxyConfig(QJsonObject{{"url", base}, {"username", proxyUser}});
    kelora::waitFor(CredentialStore::write(QString::fromLatin1(Settings::proxyConfigKey), password));
}

inline void clearProxy(Settings& settings) {
    settings.setProxyConfig(QJsonValue(QJsonValue::Undefined));
    kelora::waitFor(CredentialStore::remove(QString::fromLatin1(Settings::proxyConfigKey)));
}

} // namespace kelora::test
