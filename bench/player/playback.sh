#!/usr/bin/env bash
# Playback cost: the same 60-s 1080p30 H.264 + AAC file (made here by ffmpeg, served over loopback
# HTTP as a provider would) played for SECONDS in the app's player and in the mpv command-line
# player (vo=gpu) at the same size under the same display, ROUNDS interleaved rounds: full screen
# (1600x900) and the preview strip's size. Prints CPU seconds from the first frame on and the
# frames each dropped. Runs inside tests/run-env (Xvfb with Mesa's software OpenGL).
# usage: bench/player/playback.sh [SECONDS] [ROUNDS]    (default 30 s, 5 rounds)
# BENCH_FRAMEBUFFER=1 adds full screen drawn through a framebuffer (the way before drawing beneath).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target bench_playback >/dev/null
media=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$media"
}
trap cleanup EXIT
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 60 -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -c:a aac "$media/film.mp4"
exec {port_fd}< <(exec python3 "$root/tests/fixtures/fixture_server.py" --root "$media" 2>/dev/null)
server_pid=$!
read -r _ port <&"$port_fd"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
export BENCH_FRAMEBUFFER=${BENCH_FRAMEBUFFER:-} BENCH_URL=http://127.0.0.1:$port/film.mp4 BENCH_SECONDS=${1:-30} BENCH_ROUNDS=${2:-5} BENCH_BUILD=$build \
  BENCH_LUA=$root/bench/player/mpv_cost.lua
"$root/tests/run-env" bash -c '
set -euo pipefail
mpv_at() { # WIDTH HEIGHT [LABEL MPV-OPTIONS...]
  local size=$1x$2 label=${3:-$1x$2}
  shift 2; shift $(( $# > 0 ? 1 : 0 ))
  mpv --no-config --geometry=$size --vo=gpu --gpu-context=x11egl --gpu-sw=yes --hwdec=no --ao=null --osc=no \
    --ytdl=no --script="$BENCH_LUA" --script-opts=bench-seconds=$BENCH_SECONDS,bench-size=$label "$@" "$BENCH_URL" 2>&1 |
    sed -n "s/^\[mpv_cost\] //p"
}
for round in $(seq "$BENCH_ROUNDS"); do
  echo "round $round"
  "$BENCH_BUILD/bench_playback" "$BENCH_URL" "$BENCH_SECONDS" 1600 900 2>/dev/null
  mpv_at 1600 900
  [ -z "${BENCH_FRAMEBUFFER:-}" ] || "$BENCH_BUILD/bench_playback" "$BENCH_URL" "$BENCH_SECONDS" 1600 900 --framebuffer 2>/dev/null
  "$BENCH_BUILD/bench_playback" "$BENCH_URL" "$BENCH_SECONDS" 1600 900 --strip 2>/dev/null
  mpv_at 640 360
  # The app draws the strip in a full-size window: mpv likewise, its picture in the same corner.
  mpv_at 1600 900 "1600x900-window-640x360-picture" --video-margin-ratio-right=0.6 --video-margin-ratio-bottom=0.6
done'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
