#!/usr/bin/env python3
"""The demo provider, seen through the program's own clients.

    test_demo.py --source-dir DIR --build-dir DIR

Starts demo/start on a free port and the account server, then runs the real kelora-cli against
them: both providers load with the intended counts, the guides cover the present moment for every
channel, the demo account is seeded once however often the seeding runs, a demo media address passes
the download check while the same server by its loopback address does not, and the host name mapping
reaches only the demo's own name. Needs no media to be made, except a one-second clip for the
live loop's timestamp test.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

ARGS = None


class DemoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="kelora-demo-test.")
        cls.env = dict(os.environ, KELORA_DATA_DIR=os.path.join(cls.tmp, "data"))
        port_file = os.path.join(cls.tmp, "demo.json")
        cls.demo = subprocess.Popen([os.path.join(ARGS.source_dir, "demo", "start"), "--port-file", port_file,
                                     "--cache", os.path.join(cls.tmp, "cache"), "--no-warm"],
                                    stdout=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(port_file) or cls.demo.poll() is not None:
                break
            time.sleep(0.05)
        with open(port_file, encoding="utf-8") as f:
            cls.info = json.load(f)
        cls.port_file = port_file
        cls.env.update(cls.info["env"])

        account_port_file = os.path.join(cls.tmp, "account-port")
        cls.account = subprocess.Popen(
            [os.path.join(ARGS.build_dir, "kelora-account-server"), "serve", "--http=127.0.0.1:0",
             "--port-file=" + account_port_file, "--dir=" + os.path.join(cls.tmp, "pb")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            # Several suites sign in to it within a minute; its limits have their own tests.
            env=dict(os.environ, KELORA_AUTH_RATE_LIMIT="off", KELORA_SIGNUP_RATE_LIMIT="off"))
        for _ in range(300):
            if os.path.exists(account_port_file) or cls.account.poll() is not None:
                break
            time.sleep(0.05)
        with open(account_port_file, encoding="utf-8") as f:
            cls.account_url = "http://127.0.0.1:%d" % int(f.read())
        for _ in range(150):
            try:
                urllib.request.urlopen(cls.account_url + "/api/health", timeout=1)
                break
            except OSError:
                time.sleep(0.1)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.cli("account", "logout", check=False)
        finally:
            for p in (cls.demo, cls.account):
                p.terminate()
                p.wait(10)
            shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def cli(cls, *words, check=True, env=None):
        r = subprocess.run([os.path.join(ARGS.build_dir, "kelora-cli"), "--account-server", cls.account_url]
                           + list(words), capture_output=True, text=True, env=env or cls.env, timeout=120)
        if check and r.returncode != 0:
            raise AssertionError("kelora-cli %s: %s" % (" ".join(words[:2]), r.stderr.strip()))
        return json.loads(r.stdout) if r.returncode == 0 and r.stdout.strip() else r

    def covers_now(self, guide_url, channel_ids):
        """Every channel has a programme running now; none is missing from the guide."""
        now = int(time.time())
        programmes = self.cli("xmltv", guide_url, "--now", str(now))
        running = {p["channel_id"] for p in programmes if p["start"] <= now < p["stop"]}
        self.assertEqual(set(channel_ids) - running, set())
        # and the guide reaches the next day: something starts 20 hours from now on every channel
        later = {p["channel_id"] for p in programmes if p["start"] <= now + 72000 < p["stop"]}
        self.assertEqual(set(channel_ids) - later, set())
        self.assertTrue(all(p["title"] and p.get("description") for p in programmes))

    def test_xtream_panel(self):
        x, want = self.info["xtream"], self.info["counts"]["xtream"]
        info = self.cli("xtream-info", x["url"], x["username"], x["password"])
        self.assertEqual((info["channels"], info["movies"], info["series"]),
                         (want["live"], want["vod"], want["series"]))
        self.assertGreaterEqual((want["live"], want["vod"], want["series"]), (190, 290, 28))
        self.assertIsNotNone(info["expires"])
        catalog = self.cli("xtream-catalog", x["url"], x["username"], x["password"])
        self.assertEqual(catalog["live"], {"categories": want["live_categories"], "items": want["live"]})
        self.assertEqual(catalog["vod"], {"categories": want["vod_categories"], "items": want["vod"]})
        self.assertEqual(catalog["series"], {"categories": want["series_categories"], "items": want["series"]})
        self.assertTrue(8 <= want["live_categories"] <= 10 and want["vod_categories"] >= 12)
        wrong = self.cli("xtream-info", x["url"], x["username"], x["password"] + "x", check=False)
        self.assertEqual(wrong.stderr.strip(), "Invalid Xtream Codes credentials. Authentication failed.")

    def test_series_info(self):
        x = self.info["xtream"]
        base = "http://127.0.0.1:%d/player_api.php?username=%s&password=%s" % (
            self.info["port"], x["username"], x["password"])
        series = json.load(urllib.request.urlopen(base + "&action=get_series"))
        seasons = {}
        for s in series:
            info = json.load(urllib.request.urlopen(base + "&action=get_series_info&series_id=%s" % s["series_id"]))
            seasons[s["series_id"]] = sorted(int(k) for k, eps in info["episodes"].items() if eps)
        self.assertTrue(all(1 <= len([n for n in v if n > 0]) <= 4 for v in seasons.values()))
        self.assertEqual(len([v for v in seasons.values() if 0 in v]), 1)

    def test_movie_info(self):
        x = self.info["xtream"]
        base = "http://127.0.0.1:%d/player_api.php?username=%s&password=%s" % (
            self.info["port"], x["username"], x["password"])
        movies = json.load(urllib.request.urlopen(base + "&action=get_vod_streams"))
        trailers = 0
        for m in movies[:6]:
            info = json.load(urllib.request.urlopen(base + "&action=get_vod_info&vod_id=%s" % m["stream_id"]))
            i = info["info"]
            self.assertTrue(i["plot"] and i["cast"] and i["director"] and i["genre"])
            self.assertGreater(i["duration_secs"], 3600)
            self.assertIn("codec_name", i["video"])
            self.assertEqual(info["movie_data"]["stream_id"], m["stream_id"])
            trailers += bool(i["youtube_trailer"])
        self.assertTrue(0 < trailers < 6, "some movies have a trailer, not all")
        unknown = json.load(urllib.request.urlopen(base + "&action=get_vod_info&vod_id=1"))
        self.assertEqual(unknown["info"], [])

    def test_m3u_playlist(self):
        m, want = self.info["m3u"], self.info["counts"]["m3u"]
        probe = self.cli("m3u", m["url"])
        # The playlist names its own guide in its header line.
        self.assertTrue(probe.pop("guide_url", "").endswith("/m3u/guide.xml"))
        self.assertEqual(probe, {"channels": want["channels"], "categories": want["categories"]})
        parsed = self.cli("m3u", m["url"], "--entries")
        names = [e["name"] for e in parsed["entries"]]
        self.assertTrue(any(any(ord(ch) > 0x36F for ch in n) for n in names), "a non-Latin name")
        self.assertIn("Uncategorized", [c["category_name"] for c in parsed["categories"]])
        self.assertTrue(all(e.get("epg_channel_id") for e in parsed["entries"]))

    def test_guides_cover_now(self):
        x = self.info["xtream"]
        live = json.load(urllib.request.urlopen(
            "http://127.0.0.1:%d/player_api.php?username=%s&password=%s&action=get_live_streams"
            % (self.info["port"], x["username"], x["password"])))
        names = [c["name"] for c in live]
        self.assertTrue(any(any(ord(ch) > 0x36F for ch in n) for n in names), "a non-Latin name")
        self.assertTrue(any(any(0xC0 <= ord(ch) <= 0x17F for ch in n) for n in names), "an accented name")
        self.assertLess(len(set(names)), len(names), "a few channels share a name")
        self.covers_now("%s/xmltv.php?username=%s&password=%s" % (x["url"], x["username"], x["password"]),
                        [c["epg_channel_id"] for c in live])
        entries = self.cli("m3u", self.info["m3u"]["url"], "--entries")["entries"]
        self.covers_now(self.info["m3u"]["epg_url"], [e["epg_channel_id"] for e in entries])

    def test_catchup(self):
        """Archive channels replay a programme that aired, in both timeshift forms; others, the
        future and the time beyond the archive do not."""
        x = self.info["xtream"]
        base = "http://127.0.0.1:%d" % self.info["port"]
        live = json.load(urllib.request.urlopen("%s/player_api.php?username=%s&password=%s&action=get_live_streams"
                                                % (base, x["username"], x["password"])))
        archived = [c for c in live if c["tv_archive"] == 1]
        plain = [c for c in live if c["tv_archive"] == 0]
        self.assertTrue(archived and plain)
        self.assertTrue(all(c["tv_archive_duration"] == 3 for c in archived))
        now = int(time.time())

        def when(t):
            return time.strftime("%Y-%m-%d:%H-%M", time.gmtime(t))

        def status(path):
            try:
                with urllib.request.urlopen(base + path) as r:
                    return r.status, r.headers.get("Content-Type"), r.read().decode()
            except urllib.error.HTTPError as e:
                return e.code, None, ""

        def timeshift(channel, start, minutes):
            return "/timeshift/%s/%s/%d/%s/%d.ts" % (x["username"], x["password"], minutes, when(start),
                                                      channel["stream_id"])

        code, ctype, body = status(timeshift(archived[0], now - 7200, 60))
        self.assertEqual((code, ctype), (200, "application/vnd.apple.mpegurl"))
        self.assertEqual(body.count("#EXTINF:4.000,"), 900)
        self.assertTrue(body.rstrip().endswith("#EXT-X-ENDLIST"))
        php = "/streaming/timeshift.php?username=%s&password=%s&stream=%d&start=%s&duration=30" % (
            x["username"], x["password"], archived[0]["stream_id"], when(now - 7200))
        self.assertEqual(status(php)[0], 200)
        for path in (timeshift(plain[0], now - 7200, 60), timeshift(archived[0], now - 4 * 86400, 60),
                     timeshift(archived[0], now + 3600, 60)):
            self.assertEqual(status(path)[0], 404, path)

    def test_seeded_account_syncs(self):
        seed = [os.path.join(ARGS.source_dir, "demo", "seed-account"), "--port-file", self.port_file,
                "--account-server", self.account_url, "--cli", os.path.join(ARGS.build_dir, "kelora-cli")]
        first = json.loads(subprocess.run(seed, capture_output=True, text=True, env=self.env, check=True).stdout)
        self.assertEqual((first["signedUp"], len(first["added"]), first["playlists"]), (True, 2, 2))
        # Again, signed out: it signs in to the existing account and adds nothing.
        self.cli("account", "logout")
        again = json.loads(subprocess.run(seed + ["--sync"], capture_output=True, text=True, env=self.env,
                                          check=True).stdout)
        self.assertEqual((again["signedUp"], again["added"], again["playlists"]), (False, [], 2))
        me = self.cli("account", "whoami")
        self.assertEqual(me["user"]["email"], self.info["account"]["email"])
        by_name = {r["name"]: r for r in again["sync"]}
        counts = self.info["counts"]
        xtream, m3u = by_name[self.info["xtream"]["name"]], by_name[self.info["m3u"]["name"]]
        self.assertTrue(xtream["ok"] and m3u["ok"])
        self.assertEqual((xtream["liveCategories"], xtream["liveStreams"]),
                         (counts["xtream"]["live_categories"], counts["xtream"]["live"]))
        self.assertEqual(xtream["types"], ["live", "vod", "series"])
        self.assertEqual((m3u["liveCategories"], m3u["liveStreams"]),
                         (counts["m3u"]["categories"], counts["m3u"]["channels"]))
        self.assertGreater(xtream["programmes"], counts["xtream"]["live"])
        self.assertGreater(m3u["programmes"], counts["m3u"]["channels"])
        vod = {r["type"]: r["count"] for r in self.cli("catalog", "counts", xtream["id"])}
        self.assertEqual((vod["vod"], vod["series"]), (counts["xtream"]["vod"], counts["xtream"]["series"]))

    def test_seed_without_a_credential_store(self):
        """Without a D-Bus session the seed signs in for each of its steps, and says so."""
        with open(self.port_file, encoding="utf-8") as f:
            info = json.load(f)
        info["account"]["email"] = "nostore-demo@kelora.test"  # an account of its own
        port_file = os.path.join(self.tmp, "demo-nostore.json")
        with open(port_file, "w", encoding="utf-8") as f:
            json.dump(info, f)
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/kelora-no-bus",
                   KELORA_DATA_DIR=os.path.join(self.tmp, "data-nostore"))
        seed = [os.path.join(ARGS.source_dir, "demo", "seed-account"), "--port-file", port_file,
                "--account-server", self.account_url, "--cli", os.path.join(ARGS.build_dir, "kelora-cli")]
        for signed_up, added in ((True, 2), (False, 0)):
            summary = json.loads(subprocess.run(seed, capture_output=True, text=True, env=env, check=True).stdout)
            self.assertEqual((summary["stored"], summary["signedUp"], len(summary["added"]), summary["playlists"]),
                             (False, signed_up, added, 2))
        # The terminal commands say why they cannot keep a session, unless asked to sign in for the run.
        refused = self.cli("account", "whoami", check=False, env=env)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("No credential store", refused.stderr)
        r = subprocess.run([os.path.join(ARGS.build_dir, "kelora-cli"), "--account-server", self.account_url,
                            "--sign-in", info["account"]["email"], "account", "whoami"],
                           input=info["account"]["password"] + "\n", capture_output=True, text=True, env=env,
                           timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout)["user"]["email"], info["account"]["email"])

    def test_download_check_and_host_mapping(self):
        poster = "http://%s/images/poster/20001.png" % self.info["host"]
        probe = self.cli("invoke", "probe_download_url", json.dumps({"url": poster}))
        self.assertTrue(probe["supported"], probe)
        self.assertEqual(probe["contentType"], "image/png")
        loopback = poster.replace(self.info["host"], self.info["address"])
        probe = self.cli("invoke", "probe_download_url", json.dumps({"url": loopback}))
        self.assertEqual(probe["reason"], "Local/private download addresses are not allowed")
        # Only the demo's own name is mapped, and only while KELORA_DEMO_ADDRESS is set.
        other = self.cli("invoke", "fetch_url", json.dumps({"url": "http://other-host.test/"}), check=False)
        self.assertEqual(other.returncode, 1)
        unmapped = dict(self.env, KELORA_DEMO_ADDRESS="")
        other = self.cli("invoke", "fetch_url", json.dumps({"url": poster}), check=False, env=unmapped)
        self.assertEqual(other.returncode, 1)


class LiveLoopTest(unittest.TestCase):
    """The live loop's segments, moved on by whole loops, continue one another."""

    def test_timestamps_and_counters_continue_across_the_wrap(self):
        sys.path.insert(0, os.path.join(ARGS.source_dir, "demo", "lib"))
        import tsloop
        tmp = tempfile.mkdtemp(prefix="kelora-tsloop.")
        try:
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x36:rate=10:d=2",
                            "-f", "lavfi", "-i", "sine=d=2", "-af", "atrim=end_sample=%d" % (2 * 44100 - 1024),
                            "-c:v", "libx264", "-g", "10", "-c:a", "aac", "-f", "hls", "-hls_time", "1",
                            "-hls_list_size", "0", "-hls_segment_filename", os.path.join(tmp, "%d.ts"),
                            os.path.join(tmp, "loop.m3u8")], check=True)
            segments = [open(os.path.join(tmp, "%d.ts" % i), "rb").read() for i in range(2)]
            counts = tsloop.payload_counts(segments)
            stream = b"".join(tsloop.shift(s, loop, 2, counts) for loop in (0, 1, 2) for s in segments)
            with open(os.path.join(tmp, "stream.ts"), "wb") as f:
                f.write(stream)
            r = subprocess.run(["ffprobe", "-v", "warning", "-show_entries", "packet=stream_index,pts", "-of", "csv",
                                os.path.join(tmp, "stream.ts")], capture_output=True, text=True, check=True)
            self.assertEqual(r.stderr.strip(), "", "no continuity or timestamp warnings")
            video = [int(line.split(",")[2]) for line in r.stdout.split() if line.startswith("packet,0,")]
            steps = {b - a for a, b in zip(sorted(video), sorted(video)[1:])}
            self.assertEqual(steps, {9000}, "one frame (0.1 s at 90 kHz) between all 60 frames")
            self.assertEqual(len(video), 60)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--source-dir", required=True)
    p.add_argument("--build-dir", required=True)
    ARGS, rest = p.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
