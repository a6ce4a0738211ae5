#pragma once

#include "fixture_server.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings_store.h"
#include "provider/transport.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace kelora::test {

// The fixture server with the fake Xtream panel and stream proxy plugin.
inline QStringList panelPlugin() {
    return {QStringLiteral(KELORA_FIXTURES_DIR "/xtream_panel.py")};
}

// Credentials the fixture proxy accepts.
inline const QString proxyUser = QStringLiteral("proxyuser");
inline const QString proxyPassword = QStringLiteral("proxypass");

// Points the stream proxy configuration at `base` (use another host name than the panels URLs) (settings
// entry + credential store).
inline void configureProxy(const QString& base, const QString& password = proxyPassword) {
    SettingsStore::instance().setJson(QString::fromLatin1(proxyConfigKey),
                                      QJsonObject{{"url", base}, {"username", proxyUser}});
    kelora::waitFor(CredentialStore::write(QString::fromLatin1(proxyConfigKey), password));
}

inline void clearProxy() {
    SettingsStore::instance().remove(QString::fromLatin1(proxyConfigKey));
    kelora::waitFor(CredentialStore::remove(QString::fromLatin1(proxyConfigKey)));
}

} // namespace kelora::test
