#!/usr/bin/env bash
# Search benchmarks: three providers holding together 90,000 channels, 300,000 movies, 60,000 series
# and 100,000 guide entries; the time of a whole search (20 different queries), the UI thread's
# longest stall meanwhile, and what the prepared movie and series names cost a catalogue write.
# usage: bench/search/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target bench_search >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/bench_search" "$@"
