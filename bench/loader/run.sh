#!/usr/bin/env bash
# loadAndCacheData of an Xtream catalogue from the loopback fixture panel: by default 30k live,
# 100k movies and 20k series (LIVE, VOD, SERIES change that). With OLD=<another bench_loader>
# (for example one built from an earlier commit), both run on the same fixture, alternating,
# ROUNDS times each (default 2), so that a busy machine weighs on both alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/build" bench_loader kelora-cli >/dev/null
work=$(mktemp -d /tmp/kelora-bench-loader.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/tools/gen-fixtures.py" xtream "$work/xtream" "${LIVE:-30000}" "${VOD:-100000}" "${SERIES:-20000}" >/dev/null
echo "replies: $(du -sh "$work/xtream" | cut -f1); $(uptime | sed 's/.*load/load/')"
for round in $(seq "${ROUNDS:-2}"); do
  echo "new:"
  "$root/tests/run-env" "$root/build/bench/bench_loader" "$work" 2>/dev/null
  if [ -n "${OLD:-}" ]; then
    echo "old ($OLD):"
    "$root/tests/run-env" "$OLD" "$work" 2>/dev/null
  fi
done
echo "$(uptime | sed 's/.*load/load/')"
