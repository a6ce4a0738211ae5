/*
 * Plays one URL without output and reports what the engine does as JSON lines. playCommand
 * connects its handlers before load(), then runs the event loop until finish() prints the summary
 * and asks the loop to exit. The handlers share the clock, the exit code, the first frame's time
 * and the error text, all locals captured by reference. The timer set at the first frame, the end
 * of the stream or a failure calls finish(), and whichever comes first decides the exit code.
 */
#include "cli.h"
#include "command_line.h"
#include "platform/diagnostics.h"
#include "player/media_engine.h"
#include "player/stream_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelora::cli {

namespace {
void printLine(const QJsonObject& o) {
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    // Flushed line by line, so a program reading from a pipe sees each event as it happens.
    std::fflush(stdout);
}

QString errorText(MediaEngine::ErrorKind kind, const QString& details) {
    return kind == MediaEngine::ErrorKind::Network ? u"Network error loading stream: "_s + details
                                                   : u"Stream error: "_s + details;
}
} // namespace

// kelora-cli play <url> [--seconds N]: plays the URL without video or audio output for N seconds
// after its first frame (default 3), printing one JSON line per engine event and a summary with
// the stream facts and the time to the first frame. Exit status 0 when it played; 1 with the
// player's error text on stderr when it did not.
int playCommand(const QStringList& args) {
    CommandLine line(u"play"_s, u"Plays a stream without video or audio output and prints one JSON line per "
                                "player event, then a summary with the stream's facts and the time to its "
                                "first frame. Exit status 0 when it played."_s);
    line.argument(u"url"_s, u"The stream's address."_s);
    line.option({u"seconds"_s}, u"How long to play after the first frame (default 3)."_s, u"n"_s);
    if (const auto exit = line.parse(args))
        return *exit;
    const QString url = line.arguments().first();
    bool numeric = true;
    const double seconds = line.value(u"seconds"_s).value_or(u"3"_s).toDouble(&numeric);
    if (!numeric || seconds < 0)
        return line.usageError(u"--seconds takes a number of seconds, 0 or more."_s);

    MediaEngine engine(MediaEngine::Options{false, false, 10});
    QElapsedTimer clock;
    // -1 means that finish() has not run yet; firstFrameMs likewise holds -1 until a frame is
    // shown.
    int exitCode = -1;
    qint64 firstFrameMs = -1;
    QString error;
    const auto event = [&](const QString& name, QJsonObject extra = {}) {
        extra.insert("event", name);
        extra.insert("ms", clock.elapsed());
        printLine(extra);
    };
    const auto finish = [&](int code) {
        // The first outcome stands. If the stream ends while the timer is pending, the timer's
        // later finish(0) prints no second summary.
        if (exitCode >= 0)
            return;
        exitCode = code;
        // Stream addresses can carry a user name and password, so the URL passes through redact()
        // before it is printed.
        QJsonObject summary{{"played", code == 0}, {"url", redact(url)}};
        if (firstFrameMs >= 0)
            summary.insert("firstFrameMs", firstFrameMs);
        const QJsonObject stats = StreamStats::of(engine).toJson();
        for (auto it = stats.begin(); it != stats.end(); ++it)
            summary.insert(it.key(), it.value());
        if (!engine.videoCodec().isEmpty())
            summary.insert("videoCodec", engine.videoCodec());
        if (!engine.audioCodec().isEmpty())
            summary.insert("audioCodec", engine.audioCodec());
        if (!engine.variants().isEmpty())
            summary.insert("variants", int(engine.variants().size()));
        if (!error.isEmpty())
            summary.insert("error", error);
        printLine(summary);
        QCoreApplication::exit(code);
    };

    QObject::connect(&engine, &MediaEngine::loadStarted, [&] { event("loadstart"); });
    QObject::connect(&engine, &MediaEngine::metadataLoaded, [&] { event("metadata"); });
    QObject::connect(&engine, &MediaEngine::durationChanged, [&] {
        if (engine.hasDuration())
            event("duration", {{"seconds", engine.duration()}});
    });
    QObject::connect(&engine, &MediaEngine::canPlay, [&] { event("canplay"); });
    QObject::connect(&engine, &MediaEngine::playing, [&] { event("playing"); });
    QObject::connect(&engine, &MediaEngine::waiting, [&] { event("waiting"); });
    QObject::connect(&engine, &MediaEngine::stalled, [&] { event("stalled"); });
    QObject::connect(&engine, &MediaEngine::resized, [&] {
        event("resize", {{"width", engine.videoSize().width()}, {"height", engine.videoSize().height()}});
    });
    QObject::connect(&engine, &MediaEngine::variantsChanged, [&] {
        event("variants", {{"count", int(engine.variants().size())}});
    });
    QObject::connect(&engine, &MediaEngine::variantSwitched, [&](int i) {
        event("variant", {{"index", i}});
    });
    QObject::connect(&engine, &MediaEngine::firstFrame, [&] {
        firstFrameMs = clock.elapsed();
        event("firstframe");
        // Counted from the first frame, so a slow start does not shorten the playing time; 2.5
        // seconds become 2500 ms.
        QTimer::singleShot(int(seconds * 1000), [&] { finish(0); });
    });
    QObject::connect(&engine, &MediaEngine::ended, [&] {
        event("ended");
        // A stream that ends before the requested time still counts as played if it showed a
        // frame; without one the exit code is 1.
        finish(firstFrameMs >= 0 ? 0 : 1);
    });
    QObject::connect(&engine, &MediaEngine::failed, [&](MediaEngine::ErrorKind kind, const QString& details) {
        // Set before finish(), which copies the text into the summary.
        error = errorText(kind, details);
        event("error", {{"details", details}});
        finish(1);
    });

    // Started before load(), so the time to the first frame includes opening the stream.
    clock.start();
    engine.load(url);
    // A refused address fails inside load(), before the event loop could take the exit.
    if (exitCode < 0)
        QCoreApplication::exec();
    // A failure that arrives after finish(0) leaves its text in error, but the code stays 0 and
    // nothing goes to stderr.
    if (exitCode == 1 && !error.isEmpty())
        printError(error);
    // If the event loop stopped without finish(), the code is still -1 and the run counts as not
    // played.
    return exitCode < 0 ? 1 : exitCode;
}

} // namespace kelora::cli
