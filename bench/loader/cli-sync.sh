#!/usr/bin/env bash
# `kelora-cli sync` of an Xtream catalogue from the loopback fixture panel, as a new user would run
# it: elapsed time and peak memory of the whole process (GNU time), for a new catalogue and then
# for the same one unchanged. Sizes as in run.sh (LIVE, VOD, SERIES); OLD_CLI=<another kelora-cli>
# runs that one too, against the same panel and a data directory of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${KELORA_CLI_SYNC_INNER:-}" ]; then
  work=$(mktemp -d /tmp/kelora-bench-sync.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  python3 "$root/bench/tools/gen-fixtures.py" xtream "$work/xtream" "${LIVE:-30000}" "${VOD:-100000}" "${SERIES:-20000}" >/dev/null
  echo "replies: $(du -sh "$work/xtream" | cut -f1)"
  KELORA_CLI_SYNC_INNER=1 WORK=$work exec "$root/tests/run-env" "$0"
fi

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
KELORA_AUTH_RATE_LIMIT=off KELORA_SIGNUP_RATE_LIMIT=off "$root/build/kelora-account-server" serve \
  --http=127.0.0.1:0 --port-file="$WORK/account.port" --dir="$WORK/pb" >"$WORK/account.log" 2>&1 &
pids+=($!)
python3 "$root/tests/fixtures/fixture_server.py" --root "$WORK" --plugin "$root/tests/fixtures/xtream_panel.py" \
  >"$WORK/panel.port" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do
  [ -s "$WORK/account.port" ] && grep -q PORT "$WORK/panel.port" && break
  sleep 0.05
done
account="http://127.0.0.1:$(cat "$WORK/account.port")"
panel="http://127.0.0.1:$(sed -n 's/^PORT //p' "$WORK/panel.port")"
until curl -sf "$account/api/health" >/dev/null; do sleep 0.1; done

sync_twice() { # cli, label
  local cli=$1 label=$2
  export XDG_DATA_HOME="$WORK/data-$label" XDG_CONFIG_HOME="$WORK/config-$label" XDG_CACHE_HOME="$WORK/cache-$label"
  echo "Bench pw 1!" | "$cli" --account-server "$account" account signup "$label@example.com" --password-stdin >/dev/null
  echo s3cret | "$cli" --account-server "$account" account add-playlist --name Bench --type xstream \
    --url "$panel/" --username bench --password-stdin >/dev/null
  for run in "new catalogue" unchanged; do
    /usr/bin/time -f "%e s elapsed, %M KiB peak RSS" -o "$WORK/time" "$cli" --account-server "$account" sync \
      >/dev/null 2>"$WORK/sync.err" || { cat "$WORK/sync.err"; exit 1; }
    echo "$label, $run: $(cat "$WORK/time")"
  done
}
echo "$(uptime | sed 's/.*load/load/')"
sync_twice "$root/build/kelora-cli" new
[ -n "${OLD_CLI:-}" ] && sync_twice "$OLD_CLI" old
echo "$(uptime | sed 's/.*load/load/')"
