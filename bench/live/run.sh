#!/usr/bin/env bash
# The live TV screen over 50,000 channels in one category with a 7-day guide (in memory): time to
# the first drawn rows, to the drawn guide, delegates alive, and frame times while scrolling,
# under Xvfb with Mesa's software OpenGL. CHANNELS=n changes the size.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build"
cmake --build "$build" --target bench_live >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$root/tests/run-env" "$build/bench/bench_live"
