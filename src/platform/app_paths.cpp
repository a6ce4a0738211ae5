/*
 * Works out where the program keeps its files. Data paths build on dataDir() and disposable ones
 * on cacheDir(), and most go through ensureDir(), so the folder is made when its path is asked
 * for.
 */
#include "app_paths.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace kelora {

static QString ensureDir(const QString& path) {
    // Creates missing parents too and accepts a folder that already exists.
    QDir().mkpath(path);
    return path;
}

QString AppPaths::dataDir() {
    const QString over = qEnvironmentVariable("KELORA_DATA_DIR");
    // A relative override is resolved against the current working directory.
    if (!over.isEmpty())
        return ensureDir(QDir(over).absolutePath());
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("APPDATA");
#else
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + u"/.local/share"_s;
#endif
    // Matters on Windows, when APPDATA is empty; elsewhere the home fallback has already filled
    // base.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return ensureDir(base + QLatin1Char('/') + QLatin1String(app::identifier));
}

QString AppPaths::downloadsDir() {
    return ensureDir(dataDir() + u"/downloads"_s);
}

QString AppPaths::imageCacheDir() {
    return dataDir() + u"/image-cache"_s;
}

QString AppPaths::cacheDir() {
    // ~/.cache (XDG_CACHE_HOME) on Linux, the local (not roaming) application data on Windows.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return ensureDir(base + QLatin1Char('/') + QLatin1String(app::identifier));
}

QString AppPaths::timeShiftDir() {
    return ensureDir(cacheDir() + u"/timeshift"_s);
}

// Takes the folder as given and creates nothing, unlike databaseFile().
QString AppPaths::settingsFile(const QString& dataDir) {
    return dataDir + u"/settings.ini"_s;
}

QString AppPaths::databaseFile(const QString& name) {
    return dataDir() + QLatin1Char('/') + name + ".sqlite";
}

} // namespace kelora
