#!/usr/bin/env bash
# loadAndCacheData of 30k live, 100k movies and 20k series from the loopback fixture panel.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -x "$root/build/bench/bench_loader" ] || "$root/scripts/build"
work=$(mktemp -d /tmp/kelora-bench-loader.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/tools/gen-fixtures.py" xtream "$work/xtream" "${LIVE:-30000}" "${VOD:-100000}" "${SERIES:-20000}" >/dev/null
"$root/tests/run-env" "$root/build/bench/bench_loader" "$work"
