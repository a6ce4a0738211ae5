#!/usr/bin/env bash
# Catalogue store benchmarks: writing the title index of 150,000 movies, a deep page read, the
# whole list of 30,000 live channels, and the UI thread's longest stall while the index is written.
# usage: bench/catalog/run.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target bench_catalog >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/bench_catalog" "$@"
