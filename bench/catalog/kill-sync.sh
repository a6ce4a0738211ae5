#!/usr/bin/env bash
# Kills `kelora-cli sync` with SIGKILL at random moments while it writes a 150k-item Xtream
# catalogue, ROUNDS times (default 20), and checks after every kill that the catalogue database
# opens and holds, per content type, the whole old or the whole new catalogue and never a mix;
# then a sync runs to its end. Prints one line per kill. Needs build/kelora-cli and
# build/kelora-account-server (scripts/build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELORA_BUILD_DIR:-$root/build}
"$root/scripts/build" kelora-cli >/dev/null
exec "$root/tests/run-env" python3 "$root/tests/loader/kill_sync.py" "$root" "$build" "${ROUNDS:-20}"
