#!/usr/bin/env bash
# A provider's biggest catalogue reply (100k movies by default) fetched as text along the command
# bridge and along the typed call, alternating runs of each, ROUNDS (default 3) fetches per run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/build" bench_fetch >/dev/null
work=$(mktemp -d /tmp/kelora-bench-fetch.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/tools/gen-fixtures.py" xtream "$work/xtream" 10 "${VOD:-100000}" 10 >/dev/null
reply=$(cd "$work/xtream" && ls -S | head -1)
echo "reply: $reply, $(du -m "$work/xtream/$reply" | cut -f1) MB; $(uptime | sed 's/.*load/load/')"
for run in 1 2; do
  for path in bridge typed; do
    "$root/tests/run-env" "$root/build/bench/bench_fetch" "$work/xtream" "$reply" "$path" "${ROUNDS:-3}" 2>/dev/null
  done
done
echo "$(uptime | sed 's/.*load/load/')"
