/*
 * Supplies the texts of the About dialog. It starts with the built-in version and, once QML has
 * finished setting the properties, asks the host for its own in a coroutine; a usable answer
 * reaches the dialog through versionChanged.
 */
#include "about_view_model.h"

#include "host/host_bridge.h"
#include "platform/app_paths.h"

using namespace Qt::StringLiterals;

namespace kelora {

QString AboutViewModel::platformName() {
#if defined(Q_OS_ANDROID)
    return u"Android TV"_s;
#elif defined(Q_OS_MACOS)
    return u"macOS"_s;
#elif defined(Q_OS_WIN)
    return u"Windows"_s;
#elif defined(Q_OS_LINUX)
    return u"Linux"_s;
#else
    return u"Web"_s;
#endif
}

QString AboutViewModel::versionText(const QString& version, const QString& platform) {
    return platform == QLatin1String("Web") ? version : version + " (" + platform + ")";
}

void AboutViewModel::setHost(HostBridge* host) {
    if (host == m_host)
        return;
    m_host = host;
    emit hostChanged();
}

QString AboutViewModel::appName() const {
    return QString::fromLatin1(app::productName);
}

QString AboutViewModel::build() const {
    return m_host ? u"Native app"_s : u"Web app"_s;
}

void AboutViewModel::componentComplete() {
    // A host set after this point changes build() but is not asked for its version.
    if (m_host && !m_asked) {
        m_asked = true;
        QCoro::connect(askVersion(), this, [] {});
    }
}

QCoro::Task<void> AboutViewModel::askVersion() {
    // Taken before the wait, because a bare `this` could not be tested for deletion afterwards.
    QPointer<AboutViewModel> self(this);
    const auto answer = co_await m_host->invoke(u"app_version"_s);
    // The holder may have gone meanwhile; a failure keeps the UI's own version.
    if (!self || !answer || answer.value().toString().isEmpty())
        co_return;
    m_version = answer.value().toString();
    emit versionChanged();
}

} // namespace kelora
