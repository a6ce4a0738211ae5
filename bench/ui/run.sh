#!/usr/bin/env bash
# Start-up: from process start to the first drawn frame of the landing page, over cold starts
# (a new process and an empty data directory each time, so the session check finds nothing and
# the landing page follows). Prints each run and the median. Runs inside tests/run-env (private
# keyring for the session check, Xvfb with Mesa's software OpenGL).
# usage: bench/ui/run.sh [RUNS]   (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target kelora >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
export KELORA_BENCH_BUILD=$build KELORA_BENCH_RUNS=${1:-10}
exec "$root/tests/run-env" bash -c '
set -euo pipefail
times=()
for i in $(seq "$KELORA_BENCH_RUNS"); do
  export KELORA_DATA_DIR=$(mktemp -d)
  start=$(date +%s%3N)
  line=$("$KELORA_BENCH_BUILD/kelora" --exit-after-first-frame 2>/dev/null | grep "^first-frame")
  read -r _ screen drawn <<<"$line"
  rm -rf "$KELORA_DATA_DIR"
  [ "$screen" = Landing ] || { echo "run $i: first screen was $screen, not the landing page" >&2; exit 1; }
  times+=($((drawn - start)))
  echo "run $i: ${times[-1]} ms"
done
sorted=($(printf "%s\n" "${times[@]}" | sort -n))
n=${#sorted[@]}
if (( n % 2 )); then median=${sorted[n / 2]}; else median=$(( (sorted[n / 2 - 1] + sorted[n / 2]) / 2 )); fi
echo "first frame of the landing page, median of $n cold starts: $median ms"
'
