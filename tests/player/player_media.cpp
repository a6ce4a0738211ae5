/*
 * Builds sample media by running the ffmpeg program once for each output that does not exist yet,
 * then fills one more file with random bytes. Each run gives empty text or a message, and the
 * messages are joined, so a failed encode does not stop the later ones. The program has to be on
 * the search path and have the encoders named below.
 */
#include "player_media.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace kelora::test {

namespace {
// The file's existence alone counts as done, so changed arguments take effect only after the old
// file is deleted. The output name serves that check and the message; the arguments must name the
// output themselves.
QString ffmpeg(const QString& dir, const QString& out, const QStringList& args) {
    if (QFile::exists(QDir(dir).filePath(out)))
        return {};
    QProcess p;
    p.setWorkingDirectory(dir);
    // ffmpeg prints its errors to standard error; merging the channels lets readAll pick them up.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(u"ffmpeg"_s, QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    // The limit is two minutes. A program that cannot be started also ends here, as the wait then
    // returns false.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return u"ffmpeg for %1 failed: %2"_s.arg(out, QString::fromUtf8(p.readAll()));
    return {};
}

// Input 0 is the picture and input 1 the tone. The duration comes after both, so it limits the
// output; the generated sources have no end of their own.
QStringList source(const QString& size, const QString& seconds, int rate = 25) {
    return {"-f", "lavfi", "-i", u"testsrc2=size=%1:rate=%2"_s.arg(size).arg(rate),
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
            "-t", seconds};
}
} // namespace

QString makePlayerMedia(const QString& dir) {
    QDir d(dir);
    d.mkpath(u"hls"_s);
    // A keyframe every 25 frames is one per second at 25 fps, which lets the HLS output be cut
    // into one-second segments.
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p"};
    QString err;
    // The sound is mapped twice because each variant needs an audio stream of its own.
    err += ffmpeg(dir + "/hls", "master.m3u8",
                  source("640x360", "6") +
                      QStringList{"-filter_complex",
                                  "[0:v]split=2[a][b];[a]scale=320:180[lo];[b]scale=640:360[hi]", "-map",
                                  "[lo]", "-map", "[hi]", "-map", "1:a", "-map", "1:a"} +
                      x264 +
                      QStringList{"-c:a",
                                  "aac",
                                  "-b:v:0",
                                  "300k",
                                  "-b:v:1",
                                  "800k",
                                  "-var_stream_map",
                                  "v:0,a:0 v:1,a:1",
                                  "-master_pl_name",
                                  "master.m3u8",
                                  "-f",
                                  "hls",
                                  "-hls_time",
                                  "1",
                                  "-hls_list_size",
                                  "0",
                                  "-hls_playlist_type",
                                  "vod",
                                  "-hls_segment_filename",
                                  "v%v/seg%d.ts",
                                  "v%v/index.m3u8"});
    err +=
        ffmpeg(dir, "hevc_ac3.ts",
               source("352x288", "3") + QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                    "log-level=error", "-c:a", "ac3", "hevc_ac3.ts"});
    err += ffmpeg(dir, "mpeg2_mp2.ts",
                  source("320x240", "3") + QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "mpeg2_mp2.ts"});
    err += ffmpeg(dir, "h264_aac.mp4",
                  source("320x240", "3") + x264 +
                      QStringList{"-c:a", "aac", "-movflags", "+faststart", "h264_aac.mp4"});
    err += ffmpeg(dir, "eac3.mkv", source("256x144", "3") + x264 + QStringList{"-c:a", "eac3", "eac3.mkv"});
    // At 5 frames per second the 120 seconds come to only 600 frames, with keyframes 5 seconds
    // apart.
    err += ffmpeg(dir, "long.mp4",
                  source("160x120", "120", 5) + x264 +
                      QStringList{"-c:a", "aac", "-b:a", "32k", "-movflags", "+faststart", "long.mp4"});
    err += ffmpeg(dir, "bars.mp4",
                  {"-f", "lavfi", "-i", "smptebars=size=320x240:rate=25", "-t", "3", "-c:v", "libx264",
                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", "bars.mp4"});
    QFile garbage(d.filePath(u"garbage.ts"_s));
    if (!garbage.exists() && garbage.open(QIODevice::WriteOnly)) {
        QByteArray bytes(200000, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        garbage.write(bytes);
    }
    return err;
}

} // namespace kelora::test
