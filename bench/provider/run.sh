#!/usr/bin/env bash
# Provider benchmarks: M3U parse, XMLTV guide through kelora-cli, Xtream catalogue from the loopback
# fixture panel. Fixtures are generated into a temporary folder and removed afterwards.
#   bench/provider/run.sh [BUILD_DIR]        (default: build)
# With npm on the machine the npm packages iptv-playlist-parser and @iptv/xmltv are installed into
# the temporary folder and measured on the same files (KELORA_BENCH_NO_NPM=1 skips them).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
gen="$repo/bench/tools/gen-fixtures.py"
tmp=$(mktemp -d /tmp/kelora-bench-provider.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

ninja -C "$build" kelora-cli bench_m3u >/dev/null

echo "generating fixtures in $tmp" >&2
python3 "$gen" m3u 200000 "$tmp/big.m3u" >/dev/null
python3 "$gen" xmltv 1000 7 "$tmp/big.xml" >/dev/null
python3 "$gen" xtream "$tmp/xtream" 30000 100000 20000 >/dev/null
now=$(date -r "$tmp/big.xml" +%s)

npm_dir=
if [ -z "${KELORA_BENCH_NO_NPM:-}" ] && command -v npm >/dev/null && command -v node >/dev/null; then
  mkdir -p "$tmp/npm"
  if (cd "$tmp/npm" && npm init -y >/dev/null 2>&1 && npm install --silent iptv-playlist-parser @iptv/xmltv >/dev/null 2>&1); then
    npm_dir="$tmp/npm/node_modules"
  else
    echo "npm packages not available; measuring kelora only" >&2
  fi
fi

# best wall time (s) and peak memory (MB) of a command over $runs runs; output to /dev/null
measure() {
  local runs=$1; shift
  local best= mem=
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$tmp/time" "$@" >/dev/null
    read -r s kb < "$tmp/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
    if [ -z "$mem" ] || [ "$kb" -gt "$mem" ]; then mem=$kb; fi
  done
  echo "$best $((mem / 1024))"
}
ratio() { awk "BEGIN{printf \"%.1f\", $1 / $2}"; }
ms() { sed -n 's/.*"best_ms":\([0-9.]*\).*/\1/p'; }

echo "== M3U, 200000 entries ($(du -m "$tmp/big.m3u" | cut -f1) MB): parse + category count"
ours=$("$build/bench/bench_m3u" "$tmp/big.m3u" 5)
echo "kelora (best_ms: parseM3u with all entries; probe_ms: the probe's count): $ours"
if [ -n "$npm_dir" ]; then
  theirs=$(node "$repo/bench/provider/npm_m3u.cjs" "$npm_dir" "$tmp/big.m3u" 2)
  echo "iptv-playlist-parser:     $theirs"
  probe_ms=$(echo "$ours" | sed -n 's/.*"probe_ms":\([0-9.]*\).*/\1/p')
  echo "speed-up:                 $(ratio "$(echo "$theirs" | ms)" "$(echo "$ours" | ms)")x (full parse), $(ratio "$(echo "$theirs" | ms)" "$probe_ms")x (probe)"
fi

echo "== XMLTV, 1000 channels x 7 days ($(du -m "$tmp/big.xml" | cut -f1) MB): programmes of the next 24 h as JSON"
read -r ours_s ours_mb < <(measure 3 "$build/kelora-cli" xmltv "$tmp/big.xml" --now "$now")
echo "kelora-cli xmltv:         ${ours_s} s, ${ours_mb} MB peak (best of 3)"
if [ -n "$npm_dir" ]; then
  read -r their_s their_mb < <(measure 1 node "$repo/bench/provider/npm_xmltv.mjs" "$npm_dir" "$tmp/big.xml" "$now")
  echo "@iptv/xmltv (node):       ${their_s} s, ${their_mb} MB peak"
  echo "speed-up:                 $(ratio "$their_s" "$ours_s")x faster, $(ratio "$their_mb" "$ours_mb")x leaner"
fi

echo "== Xtream catalogue, 30000 live + 100000 movies + 20000 series from the loopback panel"
python3 "$repo/tests/fixtures/fixture_server.py" --root "$tmp" --plugin "$repo/tests/fixtures/xtream_panel.py" > "$tmp/server.out" &
server_pid=$!
for _ in $(seq 50); do grep -q '^PORT' "$tmp/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$tmp/server.out")
"$build/kelora-cli" xtream-catalog "http://127.0.0.1:$port" bench s3cret | head -c 300; echo
read -r cat_s cat_mb < <(measure 3 "$build/kelora-cli" xtream-catalog "http://127.0.0.1:$port" bench s3cret)
echo "kelora-cli xtream-catalog: ${cat_s} s, ${cat_mb} MB peak (best of 3; fetch + parse of every list)"
