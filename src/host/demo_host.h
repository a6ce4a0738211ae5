#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace kelora::demo_host {

// The demo provider (demo/) serves its panel, playlist, guides, images and media under one host
// name in the reserved .test domain, which never resolves on a network. When KELORA_DEMO_ADDRESS
// holds the loopback address and port the demo bound ("127.0.0.1:PORT"), connections to that name
// go there, and nowhere else: the demo's addresses stay valid whatever port it got, and its media
// pass the download URL check, which rightly refuses loopback hosts. No other name is affected.
inline constexpr const char* hostName = "kelora-demo.test";
inline constexpr const char* addressVariable = "KELORA_DEMO_ADDRESS";

// "127.x.y.z:PORT" when the variable holds a loopback IPv4 address and a port, else nullopt.
std::optional<QString> address();
// The matching libcurl CONNECT_TO entry ("kelora-demo.test::127.0.0.1:PORT"), else nullopt.
std::optional<QByteArray> curlConnectTo();
// For clients that resolve names themselves (the media player, the QML engine's image loader):
// the URL with the demo host and port replaced by the demo's address; every other URL unchanged.
QUrl directUrl(const QUrl& url);
QString directUrl(const QString& url);

} // namespace kelora::demo_host
