#!/usr/bin/env bash
# A multi-country guide far beyond the size limit (50,000 channels, a week: about 4.4 GB of XML)
# for a provider that lists 2,000 of its channels: time until the provider's guide is loaded and
# peak memory. The guide is generated once into KELORA_BIG_GUIDE_DIR (default /tmp/kelora-big-guide)
# and kept there, as it takes minutes to write.
#   bench/guide/big-guide.sh [CHANNELS] [PROVIDER_CHANNELS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
channels=${1:-50000}
listed=${2:-2000}
dir=${KELORA_BIG_GUIDE_DIR:-/tmp/kelora-big-guide}
"$root/scripts/build" bench_guide >/dev/null
mkdir -p "$dir"
if [ ! -s "$dir/guide.xml" ] || [ "$(cat "$dir/channels" 2>/dev/null)" != "$channels" ]; then
  echo "generating a guide of $channels channels into $dir (minutes)" >&2
  python3 "$root/bench/tools/gen-fixtures.py" xmltv "$channels" 8 "$dir/guide.xml" >/dev/null
  echo "$channels" >"$dir/channels"
fi
echo "guide: $(du -m "$dir/guide.xml" | cut -f1) MB XML for $channels channels; provider lists $listed; load: $(uptime | sed 's/.*load average: //')"
"$root/tests/run-env" "$root/build/bench/bench_guide" "$dir" "$channels" "$listed"
