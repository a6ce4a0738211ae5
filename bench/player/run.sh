#!/usr/bin/env bash
# Channel zap time: from "play" to the first rendered frame of a loopback HLS channel (720p25
# H.264 + AAC in 1-s segments, made here by ffmpeg, served by the fixture server), median of 10
# zaps between two channels, in the app's player (the preview strip's settings, the Qt Quick video
# item) and in the mpv command-line player on the same streams in the same run as the reference.
# Runs inside tests/run-env (Xvfb with Mesa's software OpenGL). Goal: <= 1 s.
# usage: bench/player/run.sh [ZAPS]   (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target bench_player >/dev/null
command -v mpv >/dev/null || { echo "bench/player: the mpv player is missing (scripts/setup installs it)" >&2; exit 1; }

media=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$media"
}
trap cleanup EXIT
for ch in a b; do
  mkdir -p "$media/$ch"
  pattern=$([ $ch = a ] && echo testsrc2 || echo smptehdbars)
  ffmpeg -hide_banner -loglevel error -f lavfi -i "$pattern=size=1280x720:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 30 -c:v libx264 -preset veryfast -g 25 \
    -pix_fmt yuv420p -c:a aac -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod \
    -hls_segment_filename "$media/$ch/seg%d.ts" "$media/$ch/index.m3u8"
done
exec {port_fd}< <(exec python3 "$root/tests/fixtures/fixture_server.py" --root "$media" 2>/dev/null)
server_pid=$!
read -r _ port <&"$port_fd"
a=http://127.0.0.1:$port/a/index.m3u8
b=http://127.0.0.1:$port/b/index.m3u8
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
export BENCH_A=$a BENCH_B=$b BENCH_ZAPS=${1:-10} BENCH_BUILD=$build BENCH_DIR=$root/bench/player
"$root/tests/run-env" bash -c '
set -euo pipefail
kelora=$("$BENCH_BUILD/bench_player" "$BENCH_A" "$BENCH_B" "$BENCH_ZAPS" 2>/dev/null | tee /dev/stderr | tail -1)
ref=$(python3 "$BENCH_DIR/mpv_zap.py" "$BENCH_A" "$BENCH_B" "$BENCH_ZAPS" | tee /dev/stderr | tail -1)
k=$(awk "{print \$4}" <<<"$kelora"); ks=$(awk "{print \$7}" <<<"$kelora"); m=$(awk "{print \$4}" <<<"$ref")
echo
echo "play -> first rendered frame, median of $BENCH_ZAPS zaps (goal <= 1000 ms):"
echo "  kelora (Qt Quick item, frame drawn): $k ms   (mpv playback start inside kelora: $ks ms)"
echo "  mpv command line (first frame shown): $m ms"
awk -v k="$k" -v m="$m" "BEGIN { printf \"  ratio kelora / mpv: %.2f\n\", k / m }"
'
