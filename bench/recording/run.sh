#!/usr/bin/env bash
# A recording's cost beside playback: the demo provider's live channel plays in the app's media
# engine (decoded, no output) alone and then while it records on a second connection, in
# interleaved rounds; prints CPU (percent of one core) and resident memory of each phase.
# Run it on a quiet machine (the load average is printed before and after).
# usage: bench/recording/run.sh [SECONDS] [ROUNDS]     (default 30 s, 3 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target bench_recording >/dev/null
work=$(mktemp -d /tmp/kelora-bench-rec.XXXXXX)
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$root/demo/start" --port-file "$work/demo.json" --cache "$work/cache" --no-warm >"$work/demo.log" 2>&1 &
demo_pid=$!
for _ in $(seq 600); do [ -s "$work/demo.json" ] && break; sleep 0.05; done
address=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['address'])" "$work/demo.json")
url=http://$address/hls/1100.m3u8
curl -s -o /dev/null "$url" # the first request makes the channel's loop
echo "source: $(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate \
  -of csv=p=0 "$url") video"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
KELORA_DATA_DIR=$work/data "$build/bench_recording" "$url" "${1:-30}" "${2:-3}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
