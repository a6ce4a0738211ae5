#!/usr/bin/env bash
# 1 GiB download from the loopback fixture server: kelora-cli vs curl -o on the same URL in the
# same run (throughput ratio), and kelora-cli's peak memory vs the same process on a tiny file.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/build" kelora-cli >/dev/null
work=$(mktemp -d /tmp/kelora-bench-dl.XXXXXX)
trap 'kill $srv 2>/dev/null || true; rm -rf "$work"' EXIT
size_mib=${SIZE_MIB:-1024}
head -c $((size_mib * 1048576)) /dev/urandom > "$work/big.bin"
head -c 4096 /dev/urandom > "$work/tiny.bin"
python3 "$root/tests/fixtures/fixture_server.py" --root "$work" > "$work/port" &
srv=$!
for _ in $(seq 50); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.1; done
port=$(awk '{print $2}' "$work/port")

python3 - "$root/build/kelora-cli" "$port" "$work" "$size_mib" <<'PY'
import os, resource, subprocess, sys, time
cli, port, work, size_mib = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
env = dict(os.environ, KELORA_TEST_RESOLVE=f"media.test:{port}:127.0.0.1", KELORA_TEST_LOCAL_NAMES="media.test")

def run(cmd, data_dir):
    env["KELORA_DATA_DIR"] = data_dir
    start = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    assert status == 0, cmd
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0

url = f"http://media.test:{port}/big.bin"
results = {"curl": [], "kelora": []}
for i in range(2):  # alternate to spread the machine's noise over both
    t, _ = run(["curl", "-s", "-o", f"{work}/curl.bin", "--resolve", f"media.test:{port}:127.0.0.1", url], work)
    results["curl"].append(t)
    os.remove(f"{work}/curl.bin")
    d = f"{work}/data{i}"
    t, rss_big = run([cli, "download", url, "--id", f"big{i}"], d)
    results["kelora"].append(t)
    subprocess.run(["rm", "-rf", d])
_, rss_idle = run([cli, "download", f"http://media.test:{port}/tiny.bin", "--id", "tiny"], f"{work}/tiny")
curl, kel = min(results["curl"]), min(results["kelora"])
print(f"size: {size_mib} MiB")
print(f"curl -o:      {curl:.2f} s  ({size_mib / curl:.0f} MiB/s)")
print(f"kelora-cli:   {kel:.2f} s  ({size_mib / kel:.0f} MiB/s)")
print(f"throughput ratio kelora/curl: {curl / kel:.2f}  (goal >= 0.9)")
print(f"peak RSS: {rss_big:.1f} MiB for {size_mib} MiB vs {rss_idle:.1f} MiB for 4 KiB -> +{rss_big - rss_idle:.1f} MiB (goal < 32)")
PY
