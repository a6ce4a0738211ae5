#!/usr/bin/env bash
# CPU at rest on every screen of the screenshot tour: after each shot the app stays still for
# SECONDS (default 20) and prints its process CPU time over that span as a share of one core, and
# the frames the window drew meanwhile in each half of the span (0 when nothing redraws at rest).
# Under Xvfb with Mesa's software OpenGL, like the tour. usage: bench/idle/run.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
KELORA_TOUR_IDLE_SECONDS=${1:-20} "$root/scripts/screenshots" "$out" 2>/dev/null | grep '^idle ' || true
