"""Kills `kelora-cli sync` with SIGKILL at random moments while it writes an Xtream catalogue and
checks after every kill that the database opens and holds, per content type, the whole old or the
whole new catalogue; then a sync runs to its end. Runs inside tests/run-env (private keyring).

    kill_sync.py ROOT BUILD ROUNDS [LIVE,VOD,SERIES]

CTest runs a few kills over a small catalogue; bench/catalog/kill-sync.sh runs 20 over 150k items.
The second catalogue has 1000 more live channels and series and 1000 fewer movies than the first,
so that each table's rows tell which catalogue they belong to."""
import atexit
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

root, build, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
old = tuple(int(n) for n in (sys.argv[4] if len(sys.argv) > 4 else "30000,100000,20000").split(","))
work = tempfile.mkdtemp(prefix="kelora-kill-sync.")
# A data folder of its own: the test environment's is shared with other tests.
data_dir = os.environ["KELORA_DATA_DIR"] = os.path.join(work, "data")
servers = []


@atexit.register
def clean_up():
    for server in servers:
        server.kill()
        server.wait()
    shutil.rmtree(work, ignore_errors=True)

cli = os.path.join(build, "kelora-cli")
TYPES = ("live", "vod", "series")
SIZES = {"old": old, "new": (old[0] + 1000, old[1] - 1000, old[2] + 1000)}


def start(args, env=None, **kw):
    return subprocess.Popen(args, env=env, stdout=subprocess.PIPE, text=True, **kw)


def first_line(proc, prefix):
    line = proc.stdout.readline()
    if not line.startswith(prefix):
        sys.exit(f"server did not start: {line!r}")
    return line.split()[1]


# --- the catalogues, served by the fixture panel as the "bench" account
for name, (live, vod, series) in SIZES.items():
    subprocess.run([sys.executable, os.path.join(root, "bench/tools/gen-fixtures.py"), "xtream",
                    os.path.join(work, name), str(live), str(vod), str(series)], check=True)
web = os.path.join(work, "web")
os.makedirs(web)


def serve(name):
    link = os.path.join(web, "xtream")
    tmp = link + ".new"
    os.symlink(os.path.join(work, name), tmp)
    os.replace(tmp, link)


serve("old")
panel = start([sys.executable, os.path.join(root, "tests/fixtures/fixture_server.py"), "--root", web,
               "--plugin", os.path.join(root, "tests/fixtures/xtream_panel.py")], stderr=subprocess.DEVNULL)
servers.append(panel)
panel_url = f"http://127.0.0.1:{first_line(panel, 'PORT')}/"

# --- the account server, an account and the provider
env = dict(os.environ, KELORA_AUTH_RATE_LIMIT="off", KELORA_SIGNUP_RATE_LIMIT="off")
port_file = os.path.join(work, "account.port")
account = subprocess.Popen([os.path.join(build, "kelora-account-server"), "serve", "--http=127.0.0.1:0",
                            "--port-file=" + port_file, "--dir=" + os.path.join(work, "pb")], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
servers.append(account)
for _ in range(300):
    if os.path.exists(port_file) and open(port_file).read().strip():
        break
    time.sleep(0.1)
os.environ["KELORA_ACCOUNT_SERVER"] = "http://127.0.0.1:" + open(port_file).read().strip()
time.sleep(1)


def run_cli(*args, stdin=None):
    return subprocess.run([cli, *args], input=stdin, capture_output=True, text=True, check=True)


run_cli("account", "signup", "kill@example.com", "--password-stdin", stdin="Kill sync pw 1!\n")
run_cli("account", "add-playlist", "--name", "Big", "--type", "xstream", "--url", panel_url, "--username",
        "bench", "--password-stdin", stdin="s3cret\n")

database = os.path.join(data_dir, "provider-data.sqlite")


def find_database():
    global database
    for dirpath, _, files in os.walk(data_dir):
        for f in files:
            if f.startswith("provider-data") and not f.endswith(("-wal", "-shm", "-journal")):
                database = os.path.join(dirpath, f)
                return


def state():
    """Per type the catalogue that each of its records belongs to, or an error text."""
    c = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
    try:
        check = c.execute("PRAGMA integrity_check").fetchone()[0]
        if check != "ok":
            return f"integrity_check: {check}"
        out = {}
        for i, t in enumerate(TYPES):
            names = {n: s[i] for n, s in SIZES.items()}
            by_count = {v: k for k, v in names.items()}
            row = c.execute("SELECT json_array_length(streams), json_array_length(categories) FROM files "
                            "WHERE type=?", (t,)).fetchone()
            files = by_count.get(row[0], f"files holding {row[0]}") if row else None
            row = c.execute("SELECT count FROM counts WHERE type=?", (t,)).fetchone()
            counts = by_count.get(row[0], f"count {row[0]}") if row else None
            row = c.execute("SELECT count(*) FROM streams JOIN stream_pairs USING(pair) WHERE type=?",
                            (t,)).fetchone()
            rows = by_count.get(row[0], f"{row[0]} index rows") if row and row[0] else None
            meta = None
            m = c.execute("SELECT record FROM meta").fetchone()
            if m:
                n = json.loads(m[0]).get(t + "_count")
                meta = by_count.get(n, f"meta count {n}")
            seen = {files, counts, rows, meta} - {None}
            out[t] = seen.pop() if len(seen) == 1 else f"mixed: files={files} index={rows} count={counts} meta={meta}"
        return out
    finally:
        c.close()


def sync():
    return subprocess.Popen([cli, "sync"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def until_written(p):
    """Waits for the end of the download (progress "done 1"); the writes come after it."""
    for line in p.stderr:
        if line.rstrip().endswith(" done 1"):
            return True
    return False


def timed_sync():
    p = sync()
    t0 = time.monotonic()
    until_written(p)
    t1 = time.monotonic()
    _, err = p.communicate()
    if p.returncode != 0:
        sys.exit(f"sync failed: {err}")
    return t1 - t0, time.monotonic() - t1


fetch_s, write_s = timed_sync()
find_database()
print(f"sync of the old catalogue: {fetch_s:.1f} s download, {write_s:.1f} s writing; database {database}")
serve("new")
fetch_s, write_s = timed_sync()
print(f"sync of the new catalogue: {fetch_s:.1f} s download, {write_s:.1f} s writing")
print("state:", state())

rng = random.Random(int(os.environ.get("SEED", "1")))
serving, failures = "new", 0
for n in range(1, rounds + 1):
    serving = "new" if serving == "old" else "old"
    serve(serving)
    p = sync()
    # A random moment of the writing, and now and then one just after it.
    reached = until_written(p)
    delay = rng.uniform(0, write_s * 1.1)
    time.sleep(delay)
    finished = p.poll() is not None
    p.send_signal(signal.SIGKILL)
    p.wait()
    s = state()
    bad = isinstance(s, str) or any(v not in SIZES for v in s.values())
    failures += bad
    when = "after it ended" if finished else "while writing" if reached else "before writing"
    print(f"kill {n:2d} {delay:5.2f} s into the writes ({when}), serving {serving}:"
          f" {s}{'  <-- BROKEN' if bad else ''}", flush=True)

p = sync()
_, err = p.communicate()
s = state()
print(f"following sync: exit {p.returncode}, state {s}")
ok = p.returncode == 0 and not isinstance(s, str) and all(v == serving for v in s.values())
print(f"{rounds} kills, {failures} broken states; following sync {'completed' if ok else 'FAILED: ' + err[-500:]}")
sys.exit(0 if ok and failures == 0 else 1)
