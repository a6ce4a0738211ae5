#!/usr/bin/env bash
# Time-shift cost: one of the demo provider's live channels (demo/, 25 fps H.264 + AAC in 4-s HLS
# segments that follow the clock) played by the app's engine with the overlay's settings, first
# without the time-shift buffer for OFF_SECONDS, then with it (30 minutes) for SECONDS. Prints
# samples of resident memory, CPU time, the buffer file's size and mpv's packet bookkeeping, and
# for each run the slopes and what they come to over 30 minutes. Goal: the buffer costs disk, not
# memory beyond 64 MiB. Run it on a quiet machine; it prints the load average before and after.
# usage: bench/player/timeshift.sh [SECONDS] [OFF_SECONDS]    (default 300 s and 120 s)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target bench_timeshift >/dev/null
work=$(mktemp -d)
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$root/demo/start" --port-file "$work/demo.json" --cache "$work/demo-cache" --no-warm >/dev/null 2>&1 &
demo_pid=$!
for _ in $(seq 600); do
  [ -s "$work/demo.json" ] && break
  sleep 0.05
done
address=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["address"])' "$work/demo.json")
url=http://$address/hls/1100.m3u8
curl -sf -o /dev/null --max-time 120 "$url" # the demo makes the channel's loop first
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench_timeshift" "$url" "${2:-120}" off "$work/cache" 2>/dev/null || true
mkdir -p "$work/cache"
"$build/bench_timeshift" "$url" "${1:-300}" on "$work/cache" 2>/dev/null || true
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
