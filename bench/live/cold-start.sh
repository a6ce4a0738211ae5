#!/usr/bin/env bash
# Cold start of the app, signed in, with a cached M3U provider of 30,000 channels and its guide:
# from process start to the first drawn channel rows of the guide (`kelora --exit-after-guide-rows`).
# Seeds a fresh account on a local account server through kelora-cli, serves the playlist and the
# guide from a loopback HTTP server, syncs them into the local cache once, then starts the app
# RUNS times (default 5). Prints each run and the median. Runs inside tests/run-env. Mesa's
# shader cache is kept between starts as on a desktop (the first start fills it and is not
# counted). LOGS=DIR keeps each start's log lines there, stamped with the time of day; WRAP=CMD
# runs each counted start under CMD (a profiler); BASELINE=PROGRAM starts another build of kelora
# before each start, on the same cache, for a comparison under the same load.
# usage: bench/live/cold-start.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || "$root/scripts/build" --app
cmake --build "$build" --target kelora kelora-cli kelora_account_server >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
export KELORA_BENCH_ROOT=$root KELORA_BENCH_BUILD=$build KELORA_BENCH_RUNS=${1:-5} CHANNELS=${CHANNELS:-30000}
export KELORA_BENCH_LOGS=${LOGS:-} KELORA_BENCH_WRAP=${WRAP:-} KELORA_BENCH_BASELINE=${BASELINE:-}
exec "$root/tests/run-env" bash -c '
set -euo pipefail
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/web"
python3 "$KELORA_BENCH_ROOT/bench/tools/gen-fixtures.py" m3u "$CHANNELS" "$work/web/list.m3u" >/dev/null
# One day of guide: two days of 30,000 channels pass the 512 MiB limit for a guide.
python3 "$KELORA_BENCH_ROOT/bench/tools/gen-fixtures.py" xmltv "$CHANNELS" "${GUIDE_DAYS:-1}" "$work/web/guide.xml" >/dev/null

wait_port() {
  for _ in $(seq 600); do [ -s "$1" ] && return 0; sleep 0.05; done
  echo "cold-start: no port in $1" >&2; exit 1
}
python3 -c "
import http.server, functools, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer((\"127.0.0.1\", 0), handler)
open(sys.argv[2], \"w\").write(str(server.server_address[1]))
server.serve_forever()
" "$work/web" "$work/web.port" &
pids+=($!)
"$KELORA_BENCH_BUILD/kelora-account-server" serve --http=127.0.0.1:0 --port-file="$work/account.port" \
  --dir="$work/account" >"$work/account.log" 2>&1 &
pids+=($!)
wait_port "$work/web.port"
wait_port "$work/account.port"
web=http://127.0.0.1:$(cat "$work/web.port")
account=http://127.0.0.1:$(cat "$work/account.port")

export KELORA_DATA_DIR=$work/data
cli() { "$KELORA_BENCH_BUILD/kelora-cli" --account-server "$account" "$@"; }
echo "Bench pass 12345" | cli account signup bench@kelora.test --password-stdin >/dev/null
cli account add-playlist --name "Big M3U" --type m3u --url "$web/list.m3u" --epg-url "$web/guide.xml" >/dev/null
start=$(date +%s%3N)
cli sync >/dev/null
echo "sync of $CHANNELS channels and their guide into the cache: $(( $(date +%s%3N) - start )) ms"

export MESA_SHADER_CACHE_DIR=$work/mesa-shader-cache QT_MESSAGE_PATTERN="%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}"
start=$(date +%s%3N)
line=$("$KELORA_BENCH_BUILD/kelora" --account-server "$account" --exit-after-guide-rows 2>/dev/null | grep "^guide-rows")
read -r _ drawn <<<"$line"
echo "first start, shaders not cached yet (not counted): $((drawn - start)) ms"
if [ -n "$KELORA_BENCH_BASELINE" ]; then
  line=$("$KELORA_BENCH_BASELINE" --account-server "$account" --exit-after-guide-rows 2>/dev/null | grep "^guide-rows")
fi

median() {
  local sorted=($(printf "%s\n" "$@" | sort -n)) n=$#
  if (( n % 2 )); then echo "${sorted[n / 2]}"; else echo $(( (sorted[n / 2 - 1] + sorted[n / 2]) / 2 )); fi
}
# One start of a program: milliseconds from its start to its first drawn guide rows.
start_once() {
  local bin=$1 log=$2 start line drawn
  start=$(date +%s%3N)
  [ "$log" != /dev/null ] && echo "start $start" >"$log"
  line=$(${KELORA_BENCH_WRAP:-} "$bin" --account-server "$account" --exit-after-guide-rows 2>>"$log" | grep "^guide-rows")
  [ "$log" != /dev/null ] && echo "$line" >>"$log"
  read -r _ drawn <<<"$line"
  echo $((drawn - start))
}

times=()
base=()
for i in $(seq "$KELORA_BENCH_RUNS"); do
  log=/dev/null
  [ -n "$KELORA_BENCH_LOGS" ] && mkdir -p "$KELORA_BENCH_LOGS" && log=$KELORA_BENCH_LOGS/run$i.log
  if [ -n "$KELORA_BENCH_BASELINE" ]; then
    base+=($(start_once "$KELORA_BENCH_BASELINE" "${log%.log}${KELORA_BENCH_LOGS:+-baseline.log}"))
    echo "run $i, baseline: ${base[-1]} ms"
  fi
  times+=($(start_once "$KELORA_BENCH_BUILD/kelora" "$log"))
  echo "run $i: ${times[-1]} ms"
done
[ -n "$KELORA_BENCH_BASELINE" ] &&
  echo "baseline: first drawn guide rows, median of ${#base[@]} starts: $(median "${base[@]}") ms"
echo "first drawn guide rows, median of ${#times[@]} starts with $CHANNELS cached channels: $(median "${times[@]}") ms"
'
