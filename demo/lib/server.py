"""HTTP server of the demo provider: an Xtream Codes panel, an M3U playlist with its guide, images,
live HLS channels and movie and episode files. Listens on 127.0.0.1 only."""
import calendar
import email.utils
import gzip
import json
import os
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import catalog
import guide
import media

LIVE_WINDOW = 5  # segments listed in a live playlist


class Settings:
    def __init__(self, base_url, xtream_user, xtream_password, cache):
        self.base = base_url.rstrip("/")
        self.user = xtream_user
        self.password = xtream_password
        self.cache = cache
        # Bytes per second for downloads; 0 sends at full speed.
        self.download_rate = max(0, int(os.environ.get("KELORA_DEMO_DOWNLOAD_KBPS", "256") or 0)) * 1024
        self.outage = False
        self._guides = {}
        self._guide_lock = threading.Lock()

    def url(self, path):
        return self.base + path

    def guide(self, which, packed=False):
        """The guide of "xtream" or "m3u", made once per UTC day; `packed`: gzip."""
        day = int(time.time()) // guide.DAY
        key = (which, packed)
        with self._guide_lock:
            cached = self._guides.get(key)
            if cached and cached[0] == day:
                return cached[1]
        body = self.guide(which) if packed else None
        with self._guide_lock:
            if packed:
                body = gzip.compress(body, 6)
            else:
                channels = catalog.LIVE if which == "xtream" else catalog.M3U
                body = guide.xmltv(channels, lambda c: self.logo(c))
            self._guides[key] = (day, body)
            return body

    def logo(self, channel):
        return self.url("/images/logo/%d.png" % channel["stream_id"])


# Xtream Codes replies ---------------------------------------------------------------------------

def _auth_reply(s):
    now = int(time.time())
    return {
        "user_info": {
            "username": s.user, "message": "Welcome to the Kelora demo provider", "auth": 1,
            "status": "Active", "exp_date": str(now - now % 86400 + 365 * 86400), "is_trial": "0",
            "active_cons": "0", "created_at": "1700000000", "max_connections": "2",
            "allowed_output_formats": ["m3u8", "ts"],
        },
        "server_info": {
            "url": urlsplit(s.base).hostname, "port": str(urlsplit(s.base).port or 80), "https_port": "443",
            "server_protocol": "http", "rtmp_port": "0", "timezone": "UTC", "timestamp_now": now,
            "time_now": time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(now)),
        },
    }


def _categories(pairs):
    return [{"category_id": cid, "category_name": name, "parent_id": 0} for cid, name in pairs]


def _live_streams(s, category):
    out = []
    for c in catalog.LIVE:
        if category and c["category_id"] != category:
            continue
        out.append({
            "num": c["number"], "name": c["name"], "stream_type": "live", "stream_id": c["stream_id"],
            "stream_icon": s.logo(c), "epg_channel_id": c["epg_channel_id"], "added": "1700000000",
            "is_adult": "0", "category_id": c["category_id"], "category_ids": [int(c["category_id"])],
            "custom_sid": "", "tv_archive": 1 if catalog.archive_days(c) else 0, "direct_source": "",
            "tv_archive_duration": catalog.archive_days(c),
        })
    return out


def _vod_streams(s, category):
    out = []
    for i, m in enumerate(catalog.MOVIES):
        if category and m["category_id"] != category:
            continue
        out.append({
            "num": i + 1, "name": m["name"], "title": m["title"], "year": str(m["year"]),
            "stream_type": "movie", "stream_id": m["stream_id"],
            "stream_icon": s.url("/images/poster/%d.png" % m["stream_id"]), "rating": m["rating"],
            "rating_5based": round(float(m["rating"]) / 2, 1), "added": m["added"], "is_adult": "0",
            "category_id": m["category_id"], "category_ids": [int(m["category_id"])],
            "container_extension": m["ext"], "custom_sid": "", "direct_source": "",
        })
    return out


_CODEC_FACTS = {
    "h264-aac": ({"codec_name": "h264", "width": 1280, "height": 720}, {"codec_name": "aac", "channels": 2}),
    "h264-ac3": ({"codec_name": "h264", "width": 1280, "height": 720},
                 {"codec_name": "ac3", "channels": 6, "channel_layout": "5.1(side)"}),
    "hevc-aac": ({"codec_name": "hevc", "width": 1920, "height": 1080}, {"codec_name": "aac", "channels": 2}),
}


def _vod_info(s, stream_id):
    m = catalog.MOVIES_BY_ID.get(stream_id)
    if m is None:
        return {"info": [], "movie_data": {}}  # what panels send for an unknown id
    video, audio = _CODEC_FACTS[m["codec"]]
    minutes = m["duration_min"]
    return {
        "info": {
            "name": m["title"], "o_name": m["title"], "plot": m["plot"], "description": m["plot"],
            "genre": dict(catalog.VOD_CATEGORIES).get(m["category_id"], ""), "cast": m["cast"],
            "actors": m["cast"], "director": m["director"], "releasedate": "%d-06-01" % m["year"],
            "duration_secs": minutes * 60, "duration": "%02d:%02d:00" % (minutes // 60, minutes % 60),
            "rating": m["rating"], "age": m["age"], "youtube_trailer": m["trailer"],
            "movie_image": s.url("/images/poster/%d.png" % m["stream_id"]),
            "backdrop_path": [s.url("/images/moviebackdrop/%d.png" % m["stream_id"])],
            "video": video, "audio": audio, "bitrate": 2400,
        },
        "movie_data": {"stream_id": m["stream_id"], "name": m["name"], "added": m["added"],
                       "category_id": m["category_id"], "container_extension": m["ext"],
                       "custom_sid": "", "direct_source": ""},
    }


def _series_item(s, x, num):
    return {
        "num": num, "name": x["name"], "series_id": x["series_id"],
        "cover": s.url("/images/cover/%d.png" % x["series_id"]), "plot": x["plot"], "cast": x["cast"],
        "director": x["director"], "genre": x["genre"], "releaseDate": x["release_date"],
        "last_modified": x["added"], "rating": x["rating"], "rating_5based": round(float(x["rating"]) / 2, 1),
        "backdrop_path": [s.url("/images/backdrop/%d.png" % x["series_id"])], "youtube_trailer": "",
        "episode_run_time": x["run_time"], "category_id": x["category_id"],
        "category_ids": [int(x["category_id"])], "is_adult": 0, "added": x["added"],
    }


def _series(s, category):
    return [_series_item(s, x, i + 1) for i, x in enumerate(catalog.SERIES)
            if not category or x["category_id"] == category]


def _series_info(s, series_id):
    x = catalog.SERIES_BY_ID.get(series_id)
    if x is None:
        return []  # what panels send for an unknown id
    episodes, seasons = {}, []
    for number, eps in sorted(x["seasons"].items()):
        seasons.append({"season_number": number, "name": "Specials" if number == 0 else "Season %d" % number,
                        "episode_count": len(eps), "cover": s.url("/images/cover/%d.png" % x["series_id"])})
        episodes[str(number)] = [{
            "id": str(e["id"]), "episode_num": e["episode_num"], "title": e["title"],
            "container_extension": e["ext"], "season": number, "added": x["added"], "direct_source": "",
            "info": {"duration": "00:%02d:00" % e["duration_min"], "duration_secs": e["duration_min"] * 60,
                     "plot": e["plot"], "movie_image": s.url("/images/still/%d.png" % e["id"]),
                     "rating": x["rating"]},
        } for e in eps]
    info = _series_item(s, x, 1)
    info.pop("num")
    return {"seasons": seasons, "info": info, "episodes": episodes}


def _m3u(s):
    lines = ['#EXTM3U url-tvg="%s"' % s.url("/m3u/guide.xml")]
    for c in catalog.M3U:
        attrs = 'tvg-id="%s" tvg-name="%s"' % (c["epg_channel_id"], c["name"])
        if c["logo"]:
            attrs += ' tvg-logo="%s"' % s.logo(c)
        attrs += ' group-title="%s"' % c["group"]
        lines.append("#EXTINF:-1 %s,%s" % (attrs, c["name"]))
        lines.append(s.url("/hls/%d.m3u8" % c["stream_id"]))
    return ("\n".join(lines) + "\n").encode("utf-8")


def timeshift_playlist(stream_id, start, minutes):
    """A past programme again: a finished HLS playlist of the channel's segments from `start` on,
    `minutes` long, numbered like the live stream's so the picture runs on from the same clock."""
    first = start // media.SEGMENT_SECONDS
    count = max(1, minutes * 60 // media.SEGMENT_SECONDS)
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:%d" % media.SEGMENT_SECONDS,
             "#EXT-X-MEDIA-SEQUENCE:0", "#EXT-X-PLAYLIST-TYPE:VOD"]
    for n in range(first, first + count):
        lines.append("#EXTINF:%d.000," % media.SEGMENT_SECONDS)
        lines.append("/hls/%d/%d.ts" % (stream_id, n))
    lines.append("#EXT-X-ENDLIST")
    return ("\n".join(lines) + "\n").encode("ascii")


def live_playlist(stream_id, now=None):
    """A live HLS playlist: the last LIVE_WINDOW whole segments before now, numbered from the epoch
    so that the media sequence advances with the wall clock."""
    now = time.time() if now is None else now
    last = int(now // media.SEGMENT_SECONDS) - 1
    first = last - LIVE_WINDOW + 1
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:%d" % media.SEGMENT_SECONDS,
             "#EXT-X-MEDIA-SEQUENCE:%d" % first]
    for n in range(first, last + 1):
        lines.append("#EXTINF:%d.000," % media.SEGMENT_SECONDS)
        lines.append("/hls/%d/%d.ts" % (stream_id, n))
    return ("\n".join(lines) + "\n").encode("ascii")


# HTTP -------------------------------------------------------------------------------------------

_RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")
_TYPES = {".png": "image/png", ".mp4": "video/mp4", ".mkv": "video/x-matroska", ".ts": "video/mp2t"}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KeloraDemo/1.0"
    settings = None  # set by serve()

    def log_message(self, fmt, *args):
        pass

    def do_HEAD(self):
        self._dispatch(head=True)

    def do_GET(self):
        self._dispatch(head=False)

    def _dispatch(self, head):
        self.head = head
        parts = urlsplit(self.path)
        path, query = parts.path, {k: v[0] for k, v in parse_qs(parts.query).items()}
        try:
            self._route(path, query)
        except media.MediaError as e:
            sys.stderr.write("demo: %s\n" % e)
            self._send(503, b"media not available\n", "text/plain; charset=utf-8")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def _send(self, status, body, ctype, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if not self.head:
            self.wfile.write(body)

    def _json(self, value):
        self._send(200, json.dumps(value, ensure_ascii=False).encode("utf-8"), "application/json; charset=utf-8")

    def _not_found(self):
        self._send(404, b"not found\n", "text/plain; charset=utf-8")

    def _authorised(self, user, password):
        s = self.settings
        return user == s.user and password == s.password

    def _route(self, path, q):
        s = self.settings
        if path == "/":
            return self._send(200, _index(s), "text/plain; charset=utf-8")
        if path == "/status":
            return self._json({"images": s.cache.image_progress()})
        if path == "/outage":
            # Takes the panel down (on=1) or up again, to show how the app meets a provider
            # that cannot be reached.
            s.outage = q.get("on") == "1"
            return self._json({"outage": s.outage})
        if path == "/player_api.php":
            if s.outage:
                return self._send(503, b"Service Unavailable\n", "text/plain; charset=utf-8")
            return self._player_api(q)
        if path == "/xmltv.php":
            if not self._authorised(q.get("username"), q.get("password")):
                return self._send(401, b"", "text/plain")
            return self._send(200, s.guide("xtream"), "application/xml; charset=utf-8")
        if path == "/m3u/playlist.m3u":
            return self._send(200, _m3u(s), "audio/x-mpegurl; charset=utf-8")
        if path == "/m3u/guide.xml":
            return self._send(200, s.guide("m3u"), "application/xml; charset=utf-8")
        if path == "/m3u/guide.xml.gz":
            return self._send(200, s.guide("m3u", packed=True), "application/gzip")
        m = re.fullmatch(r"/timeshift/([^/]+)/([^/]+)/(\d+)/(\d{4}-\d\d-\d\d:\d\d-\d\d)/(\d+)\.ts", path)
        if m:
            if not self._authorised(m.group(1), m.group(2)):
                return self._send(403, b"", "text/plain")
            return self._timeshift(int(m.group(5)), m.group(4), int(m.group(3)))
        if path == "/streaming/timeshift.php":
            if not self._authorised(q.get("username"), q.get("password")):
                return self._send(403, b"", "text/plain")
            if not (q.get("stream", "").isdigit() and q.get("duration", "").isdigit()):
                return self._not_found()
            return self._timeshift(int(q["stream"]), q.get("start", ""), int(q["duration"]))
        m = re.fullmatch(r"/images/(logo|poster|cover|backdrop|moviebackdrop|still)/(\d+)\.png", path)
        if m:
            return self._image(m.group(1), int(m.group(2)))
        m = re.fullmatch(r"/live/([^/]+)/([^/]+)/(\d+)\.m3u8", path)
        if m:
            if not self._authorised(m.group(1), m.group(2)):
                return self._send(403, b"", "text/plain")
            return self._live(int(m.group(3)))
        m = re.fullmatch(r"/hls/(\d+)\.m3u8", path)
        if m:
            return self._live(int(m.group(1)))
        m = re.fullmatch(r"/hls/(\d+)/(\d+)\.ts", path)
        if m:
            channel = catalog.CHANNELS.get(int(m.group(1)))
            if channel is None:
                return self._not_found()
            return self._send(200, s.cache.live_segment(channel, int(m.group(2))), "video/mp2t")
        m = re.fullmatch(r"/(movie|series)/([^/]+)/([^/]+)/(\d+)\.(\w+)", path)
        if m:
            if not self._authorised(m.group(2), m.group(3)):
                return self._send(403, b"", "text/plain")
            return self._vod(m.group(1), int(m.group(4)), m.group(5))
        return self._not_found()

    def _player_api(self, q):
        s = self.settings
        if not self._authorised(q.get("username"), q.get("password")):
            return self._json({"user_info": {"auth": 0}})
        action, category = q.get("action", ""), q.get("category_id", "")
        if action == "":
            return self._json(_auth_reply(s))
        if action == "get_live_categories":
            return self._json(_categories(catalog.LIVE_CATEGORIES))
        if action == "get_vod_categories":
            return self._json(_categories(catalog.VOD_CATEGORIES))
        if action == "get_series_categories":
            return self._json(_categories(catalog.SERIES_CATEGORIES))
        if action == "get_live_streams":
            return self._json(_live_streams(s, category))
        if action == "get_vod_streams":
            return self._json(_vod_streams(s, category))
        if action == "get_series":
            return self._json(_series(s, category))
        if action == "get_vod_info":
            vid = q.get("vod_id", "")
            return self._json(_vod_info(s, int(vid)) if vid.isdigit() else {"info": [], "movie_data": {}})
        if action == "get_series_info":
            sid = q.get("series_id", "")
            return self._json(_series_info(s, int(sid)) if sid.isdigit() else [])
        return self._json([])

    def _image(self, kind, key):
        item = catalog.image_text(kind, key)
        if not item:
            return self._not_found()
        self._file(self.settings.cache.image(kind, key, item[0], item[1]))

    def _live(self, stream_id):
        channel = catalog.CHANNELS.get(stream_id)
        if channel is None:
            return self._not_found()
        # The loop is made before the first playlist goes out, so that every listed segment exists.
        self.settings.cache.live_loop(channel)
        self._send(200, live_playlist(stream_id), "application/vnd.apple.mpegurl")

    def _timeshift(self, stream_id, start_text, minutes):
        channel = catalog.CHANNELS.get(stream_id)
        try:
            start = calendar.timegm(time.strptime(start_text, "%Y-%m-%d:%H-%M"))
        except ValueError:
            return self._not_found()
        now = int(time.time())
        days = catalog.archive_days(channel) if channel and channel in catalog.LIVE else 0
        # Only what has aired, and only as far back as the channel's archive reaches.
        if not days or start < now - days * guide.DAY or start + minutes * 60 > now + 60 or minutes > 24 * 60:
            return self._not_found()
        self.settings.cache.live_loop(channel)
        self._send(200, timeshift_playlist(stream_id, start, minutes), "application/vnd.apple.mpegurl")

    def _vod(self, kind, key, ext):
        if kind == "movie":
            m = catalog.MOVIES_BY_ID.get(key)
            item = m and (m["title"], m["ext"], m["codec"])
        else:
            found = catalog.EPISODES.get(key)
            item = found and ("%s · S%d E%d" % (found[0]["name"], found[1]["season"], found[1]["episode_num"]),
                              found[1]["ext"], found[1]["codec"])
        if not item or item[1] != ext.lower():
            return self._not_found()
        self._file(self.settings.cache.vod_file(kind, key, item[0], item[1], item[2]))

    def _file(self, path):
        size = os.path.getsize(path)
        ctype = _TYPES.get(os.path.splitext(path)[1], "application/octet-stream")
        start, end, status = 0, size - 1, 200
        m = _RANGE.match(self.headers.get("Range", "").strip())
        if m and (m.group(1) or m.group(2)):
            if m.group(1):
                start = int(m.group(1))
                end = min(int(m.group(2)), size - 1) if m.group(2) else size - 1
            else:
                start = max(0, size - int(m.group(2)))
            if start >= size or start > end:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
        mtime = os.path.getmtime(path)
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(end - start + 1))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Last-Modified", email.utils.formatdate(mtime, usegmt=True))
        self.send_header("ETag", '"%x-%x"' % (int(mtime), size))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if self.head:
            return
        # A whole file asked for without a range is a download: it is sent at a download's pace
        # (KELORA_DEMO_DOWNLOAD_KBPS), so that the app shows one running; players ask for ranges.
        rate = self.settings.download_rate if status == 200 and not self.headers.get("Range") else 0
        piece = 256 * 1024 if not rate else max(4096, rate // 8)
        with open(path, "rb") as f:
            f.seek(start)
            left = end - start + 1
            while left > 0:
                chunk = f.read(min(left, piece))
                if not chunk:
                    break
                self.wfile.write(chunk)
                left -= len(chunk)
                if rate:
                    self.wfile.flush()
                    time.sleep(len(chunk) / rate)


def _index(s):
    c = catalog.counts()
    return ("Kelora demo provider\n\n"
            "Xtream Codes panel: %s  (user %s)\n"
            "  %d live channels, %d movies, %d series\n"
            "M3U playlist:       %s\n"
            "  its guide:        %s\n"
            % (s.base, s.user, c["xtream"]["live"], c["xtream"]["vod"], c["xtream"]["series"],
               s.url("/m3u/playlist.m3u"), s.url("/m3u/guide.xml"))).encode("utf-8")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A player that hangs up mid-segment is normal; anything else is worth one line.
        kind, value = sys.exc_info()[:2]
        if kind is not None and not issubclass(kind, (ConnectionError, TimeoutError)):
            sys.stderr.write("demo: %s: %s\n" % (kind.__name__, value))


def serve(settings, port=0):
    """Binds 127.0.0.1:port (0: any free port) and returns the server; call serve_forever()."""
    Handler.settings = settings
    return Server(("127.0.0.1", port), Handler)
