#pragma once

#include <QString>

namespace kelora::test {

// Media for the player tests, made by ffmpeg into `dir` (kept there when already made):
//   hls/master.m3u8   HLS, two variants: 320x180 (v0/) and 640x360 (v1/), H.264 + AAC, 6 s
//   hevc_ac3.ts       MPEG-TS, HEVC 352x288 + AC-3
//   mpeg2_mp2.ts      MPEG-TS, MPEG-2 320x240 + MP2
//   h264_aac.mp4      MP4, H.264 320x240 + AAC
//   eac3.mkv          Matroska, H.264 256x144 + E-AC-3
//   long.mp4          MP4, H.264 160x120 + AAC, 120 s (for resume positions)
//   bars.mp4          MP4, SMPTE colour bars 320x240, no sound
//   garbage.ts        random bytes
// Returns empty text, or what failed.
QString makePlayerMedia(const QString& dir);

} // namespace kelora::test
