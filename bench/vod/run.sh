#!/usr/bin/env bash
# Movies screen: time from choosing a provider of 100,000 movies to its first page of tiles, cold
# (first visit) and warm (the memory cache), and the longest UI-thread stall meanwhile.
# usage: bench/vod/run.sh [MOVIES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target bench_vod >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$root/tests/run-env" "$build/bench/bench_vod" "$@"
