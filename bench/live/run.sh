#!/usr/bin/env bash
# The live TV screen over 50,000 channels in one category with a 7-day guide (in memory): time to
# the first drawn rows, to the drawn guide, delegates alive, and frame times while scrolling,
# under Xvfb with Mesa's software OpenGL. CHANNELS=n changes the size. PERF=FILE records a
# profile into FILE (perf, monotonic clock: the "phase" lines on stderr cut it into the steps).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target bench_live >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Mesa keeps compiled shaders in the user's cache, as it does on a desktop; the test environment's
# home is new on every run, so without this every first frame would compile them again.
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-$build/mesa-shader-cache}
if [ -n "${PERF:-}" ]; then
  exec "$root/tests/run-env" perf record -q -k CLOCK_MONOTONIC -F 499 ${PERF_ARGS:-} -o "$PERF" "$build/bench/bench_live"
fi
exec "$root/tests/run-env" "$build/bench/bench_live"
