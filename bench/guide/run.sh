#!/usr/bin/env bash
# A week's gzip guide of 2,000 channels (about 450k programmes ahead of now) from the loopback
# fixture server into the catalogue: load and index time, peak memory, and the guide grid's day
# switch over one category of all channels.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/build" bench_guide >/dev/null
work=$(mktemp -d /tmp/kelora-bench-guide.XXXXXX)
trap 'rm -rf "$work"' EXIT
# one day back and seven ahead: what lies ahead of now is the week the store keeps
python3 "$root/bench/tools/gen-fixtures.py" xmltv "${CHANNELS:-2000}" 8 "$work/guide.xml.gz" --gzip >/dev/null
echo "guide: $(du -m "$work/guide.xml.gz" | cut -f1) MB gzip, $(gzip -dc "$work/guide.xml.gz" | wc -c | awk '{printf "%d", $1/1048576}') MB XML; load: $(uptime | sed 's/.*load average: //')"
"$root/tests/run-env" "$root/build/bench/bench_guide" "$work" "${CHANNELS:-2000}"
