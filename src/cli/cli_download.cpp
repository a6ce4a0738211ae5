/*
 * Downloads one URL in the foreground. The command fills in a missing id and name, starts the
 * transfer through DownloadManager and waits for its result. Meanwhile each progress entry is
 * queued to the application's thread, where drawBar redraws one line on stderr. The final record
 * goes to stdout, so a script can read it apart from the bar.
 */
#include "cli.h"
#include "command_line.h"
#include "downloads/download_manager.h"
#include "downloads/download_names.h"
#include "downloads/download_probe.h"
#include "platform/async.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QUrl>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelora::cli {

namespace {
// The leading \r moves back to the start of the line, so each call overwrites the last. Without a
// positive total there is no share to show, only the amount.
void drawBar(const QJsonObject& e) {
    const double done = e.value("bytesDownloaded").toDouble();
    const double total = e.value("bytesTotal").toDouble();
    const int width = 40;
    if (total > 0) {
        // Capped at 1.0, or the count of dots (width - filled) would go negative once more bytes
        // arrive than announced. With 300 of 400 bytes, 30 of the 40 places are filled.
        const int filled = static_cast<int>(width * std::min(1.0, done / total));
        std::fprintf(stderr, "\r[%s%s] %5.1f%% %.1f/%.1f MiB %s", QByteArray(filled, '#').constData(),
                     QByteArray(width - filled, '.').constData(), 100.0 * done / total, done / 1048576.0,
                     total / 1048576.0, qPrintable(e.value("state").toString()));
    } else {
        std::fprintf(stderr, "\r%.1f MiB %s", done / 1048576.0, qPrintable(e.value("state").toString()));
    }
    std::fflush(stderr);
}
} // namespace

// kelora-cli download <url> [--id ID] [--name NAME]: one transfer with a progress bar; running
// it again with the same id resumes a partial file.
int downloadCommand(const QStringList& args) {
    CommandLine line(u"download"_s, u"Downloads one file into the downloads folder with a progress bar on "
                                    "stderr; running it again with the same id resumes a partial file."_s);
    line.argument(u"url"_s, u"The file's address."_s);
    line.option({u"id"_s}, u"The download's id (default: made from the URL)."_s, u"id"_s);
    line.option({u"name"_s}, u"The file name (default: the URL's)."_s, u"name"_s);
    if (const auto exit = line.parse(args))
        return *exit;
    const QString url = line.arguments().first();
    QString id = line.value(u"id"_s).value_or(QString());
    QString name = line.value(u"name"_s).value_or(QString());
    // Made from the URL alone, so repeating the same command finds the same id and can resume.
    if (id.isEmpty())
        id = "cli-" + QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    if (name.isEmpty())
        name = QUrl(url).fileName();

    // Progress is drawn on this thread, in the order the transfer reports it.
    const DownloadManager::Emitter report = [](const QJsonObject& entry) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [entry] { drawBar(entry); }, Qt::QueuedConnection);
    };
    StartDownloadRequest request;
    request.id = id;
    request.url = url;
    request.fileName = name;
    request.title = name;
    request.type = u"vod"_s;
    request.itemId = id;
    const auto result = kelora::waitFor(DownloadManager::start(request, report));
    QCoreApplication::processEvents(); // deliver the last progress events
    // Ends the bar's line, so that an error text starts on a line of its own.
    std::fprintf(stderr, "\n");
    if (!result) {
        printError(result.error());
        return 1;
    }
    printJson(result.value().toJson(), {DownloadProbeResult::keyOrder, DownloadCatalogEntry::keyOrder});
    return 0;
}

} // namespace kelora::cli
