"""Images and media of the demo provider, made on first request and kept in a cache folder.

Images are coloured cards with the item's title (ImageMagick). Live channels are a short loop of
HLS segments (a test pattern with the channel's name and a running clock) that the server plays out
as a sliding window; movies and episodes are short MP4 or MKV files. Everything is made lazily, one
encoder at a time and single-threaded, so that browsing stays responsive on a small machine.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

import catalog
import tsloop

CACHE_VERSION = "v1"
SEGMENT_SECONDS = 4
LOOP_SEGMENTS = 6  # a 24-second loop
VOD_SECONDS = 30
WIDTH, HEIGHT = 640, 360

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
FONT = os.path.join(FONT_DIR, "DejaVuSans.ttf")
FONT_BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
FONT_MONO = os.path.join(FONT_DIR, "DejaVuSansMono-Bold.ttf")

_PALETTE = ["#1d4ed8", "#0f766e", "#b45309", "#7c3aed", "#be123c", "#15803d", "#0369a1", "#a21caf",
            "#c2410c", "#4d7c0f", "#1e40af", "#9f1239", "#047857", "#6d28d9", "#b91c1c", "#0e7490"]

IMAGE_SIZES = {"logo": (256, 256), "poster": (300, 450), "cover": (300, 450), "backdrop": (960, 540),
               "moviebackdrop": (960, 540), "still": (480, 270)}


class MediaError(Exception):
    pass


def colour_for(text):
    return _PALETTE[catalog.stable_hash(text) % len(_PALETTE)]


def _clean(text):
    # ImageMagick reads "@file" and percent escapes inside caption text; the names are our own, but
    # keep them literal all the same.
    return text.replace("%", "%%").replace("\\", "").lstrip("@")


class Cache:
    """Makes files on demand; one job per file, waiters share it."""

    def __init__(self, root):
        self.root = os.path.join(root, CACHE_VERSION)
        os.makedirs(self.root, exist_ok=True)
        self._lock = threading.Lock()
        self._jobs = {}  # path -> threading.Event
        self._encoder = threading.Semaphore(1)
        self._painter = threading.Semaphore(2)
        self._procs = set()
        self._closed = False
        self._loop_counts = {}  # stream id -> payload packets per PID over the loop
        self._warm = {"made": 0, "total": 0}
        self._sweep()

    def _sweep(self):
        # Left-overs of a run that was stopped mid-job.
        for dirpath, dirnames, filenames in os.walk(self.root):
            for name in dirnames + filenames:
                if ".part-" in name:
                    shutil.rmtree(os.path.join(dirpath, name), ignore_errors=True)
                    try:
                        os.remove(os.path.join(dirpath, name))
                    except OSError:
                        pass

    def close(self):
        """Stops running jobs (at shutdown)."""
        with self._lock:
            self._closed = True
            procs = list(self._procs)
        for p in procs:
            try:
                p.terminate()
            except OSError:
                pass

    def _run(self, args, cwd=None):
        with self._lock:
            if self._closed:
                raise MediaError("shutting down")
            proc = subprocess.Popen(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            self._procs.add(proc)
        try:
            _, err = proc.communicate()
        finally:
            with self._lock:
                self._procs.discard(proc)
        if proc.returncode != 0:
            raise MediaError("%s failed: %s" % (args[0], err.decode("utf-8", "replace")[-400:]))

    def _ensure(self, path, make, gate):
        """Returns path once it exists, making it with make(tmp_path) when it does not."""
        if os.path.exists(path):
            return path
        with self._lock:
            event = self._jobs.get(path)
            owner = event is None
            if owner:
                event = self._jobs[path] = threading.Event()
        if not owner:
            event.wait()
            if not os.path.exists(path):
                raise MediaError("could not make " + os.path.basename(path))
            return path
        try:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            tmp = "%s.part-%d" % (path, os.getpid())
            with gate:
                if not os.path.exists(path):
                    make(tmp)
                    os.replace(tmp, path)
            return path
        finally:
            with self._lock:
                del self._jobs[path]
            event.set()

    # Images -----------------------------------------------------------------------------------

    def image(self, kind, key, title, subtitle, background=False):
        path = os.path.join(self.root, "images", kind, "%s.png" % key)
        return self._ensure(path, lambda tmp: self._paint(kind, title, subtitle, tmp, background), self._painter)

    def image_progress(self):
        return dict(self._warm)

    def warm_images(self):
        """Makes every image not made yet, one at a time at the lowest priority, in a thread: grids
        then fill at once, and a requested image still jumps the queue."""
        keys = catalog.image_keys()
        self._warm.update(made=0, total=len(keys))

        def run():
            for kind, key in keys:
                if self._closed:
                    return
                title, subtitle = catalog.image_text(kind, key)
                try:
                    self.image(kind, key, title, subtitle, background=True)
                except MediaError as e:
                    sys.stderr.write("demo: %s\n" % e)
                self._warm["made"] += 1

        threading.Thread(target=run, name="warm-images", daemon=True).start()

    def _paint(self, kind, title, subtitle, out, background=False):
        w, h = IMAGE_SIZES[kind]
        colour = colour_for(title)
        margin = w // 12
        args = ["convert", "-size", "%dx%d" % (w, h), "gradient:%s-#0a0e1a" % colour,
                "-fill", "#ffffff1a", "-draw", "circle %d,%d %d,%d" % (w * 3 // 4, h // 4, w + w // 6, h // 4)]
        if kind in ("backdrop", "moviebackdrop"):
            # Screens draw their own title over a backdrop: keep the card's own text small and aside.
            args += ["(", "-size", "%dx%d" % (w // 2, h // 5), "-background", "none", "-fill", "#ffffff99",
                     "-font", FONT_BOLD, "-gravity", "west", "caption:" + _clean(title), ")",
                     "-gravity", "southeast", "-geometry", "+%d+%d" % (margin // 2, margin // 2), "-composite"]
            subtitle = ""
        else:
            text_h = h // 2 if kind in ("poster", "cover") else h * 2 // 3
            args += ["(", "-size", "%dx%d" % (w - 2 * margin, text_h), "-background", "none", "-fill", "white",
                     "-font", FONT_BOLD, "-gravity", "center", "caption:" + _clean(title), ")",
                     "-gravity", "center", "-composite"]
        if subtitle:
            args += ["(", "-size", "%dx%d" % (w - 2 * margin, max(24, h // 10)), "-background", "none",
                     "-fill", "#cbd5e1", "-font", FONT, "-gravity", "center", "caption:" + _clean(subtitle), ")",
                     "-gravity", "south", "-geometry", "+0+%d" % (h // 16), "-composite"]
        args += ["-strip", "png:" + out]
        self._run((["nice", "-n", "19"] if background else []) + args)

    # Live channels ----------------------------------------------------------------------------

    def live_loop(self, channel):
        """Makes the channel's loop of segments when it does not exist yet; returns its folder."""
        folder = os.path.join(self.root, "live", str(channel["stream_id"]))
        return self._ensure(folder, lambda tmp: self._encode_loop(channel, tmp), self._encoder)

    def live_segment(self, channel, number):
        """Segment `number` of the endless live stream (numbered from the epoch), as bytes."""
        folder = self.live_loop(channel)
        sid = channel["stream_id"]
        counts = self._loop_counts.get(sid)
        if counts is None:
            segments = []
            for i in range(LOOP_SEGMENTS):
                with open(os.path.join(folder, "%d.ts" % i), "rb") as f:
                    segments.append(f.read())
            counts = self._loop_counts[sid] = tsloop.payload_counts(segments)
        with open(os.path.join(folder, "%d.ts" % (number % LOOP_SEGMENTS)), "rb") as f:
            data = f.read()
        return tsloop.shift(data, number // LOOP_SEGMENTS, SEGMENT_SECONDS * LOOP_SEGMENTS, counts)

    def _encode_loop(self, channel, out_dir):
        os.makedirs(out_dir)
        with open(os.path.join(out_dir, "name.txt"), "w", encoding="utf-8") as f:
            f.write(channel["name"])
        seconds = SEGMENT_SECONDS * LOOP_SEGMENTS
        freq = 300 + catalog.stable_hash(channel["name"]) % 600
        video = ("drawbox=x=0:y=ih-120:w=iw:h=120:color=black@0.65:t=fill,"
                 "drawtext=fontfile=%s:textfile=name.txt:fontcolor=white:fontsize=34:x=24:y=h-108,"
                 "drawtext=fontfile=%s:text='LIVE %%{pts\\:hms}':fontcolor=#fca5a5:fontsize=26:x=24:y=h-56"
                 % (FONT_BOLD, FONT_MONO))
        self._run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                   "-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=25:duration=%d" % (WIDTH, HEIGHT, seconds),
                   "-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=48000:duration=%d" % (freq, seconds),
                   # AAC adds one frame of priming: end the tone one frame early so that the loop's
                   # audio lasts exactly as long as its video.
                   "-vf", video, "-af", "atrim=end_sample=%d" % (seconds * 48000 - 1024), "-filter_threads", "1",
                   "-c:v", "libx264", "-preset", "ultrafast", "-crf", "30", "-threads", "1",
                   "-g", "50", "-keyint_min", "50", "-sc_threshold", "0",
                   "-c:a", "aac", "-b:a", "64k", "-ac", "2",
                   "-f", "hls", "-hls_time", str(SEGMENT_SECONDS), "-hls_list_size", "0",
                   "-hls_segment_filename", "%d.ts", "loop.m3u8"], cwd=out_dir)

    # Movies and episodes ----------------------------------------------------------------------

    def vod_file(self, kind, key, title, ext, codec):
        path = os.path.join(self.root, kind, "%s.%s" % (key, ext))
        return self._ensure(path, lambda tmp: self._encode_vod(title, ext, codec, tmp), self._encoder)

    def _encode_vod(self, title, ext, codec, out):
        work = tempfile.mkdtemp(dir=os.path.dirname(out), prefix=".part-work-")
        try:
            with open(os.path.join(work, "title.txt"), "w", encoding="utf-8") as f:
                f.write(title)
            colour = colour_for(title)
            label = {"h264-aac": "H.264 / AAC", "h264-ac3": "H.264 / AC-3 5.1",
                     "hevc-aac": "HEVC / AAC"}[codec] + " · " + ext.upper()
            with open(os.path.join(work, "label.txt"), "w", encoding="utf-8") as f:
                f.write(label)
            # A flat background with moving text: a moving gradient costs five times the encoding.
            video = ("drawbox=x=0:y=0:w=iw:h=ih/3:color=black@0.25:t=fill,"
                     "drawtext=fontfile=%s:text='Kelora demo':fontcolor=white@0.45:fontsize=26:"
                     "x=mod(t*90\\,w+tw)-tw:y=40,"
                     "drawtext=fontfile=%s:textfile=title.txt:fontcolor=white:fontsize=36:"
                     "x=(w-text_w)/2:y=h/2-60:box=1:boxcolor=black@0.55:boxborderw=14,"
                     "drawtext=fontfile=%s:textfile=label.txt:fontcolor=#e2e8f0:fontsize=20:x=(w-text_w)/2:y=h/2+10,"
                     "drawtext=fontfile=%s:text='%%{pts\\:hms}':fontcolor=white:fontsize=24:x=(w-text_w)/2:y=h-60"
                     % (FONT_BOLD, FONT_BOLD, FONT, FONT_MONO))
            args = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                    "-f", "lavfi", "-i", "color=c=%s:size=%dx%d:rate=25:duration=%d"
                    % (colour.replace("#", "0x"), WIDTH, HEIGHT, VOD_SECONDS),
                    "-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=48000:duration=%d"
                    % (220 + catalog.stable_hash(title) % 440, VOD_SECONDS),
                    "-vf", video, "-filter_threads", "1", "-threads", "1"]
            if codec.startswith("hevc"):
                args += ["-c:v", "libx265", "-preset", "ultrafast", "-crf", "32",
                         "-x265-params", "log-level=error:pools=1:frame-threads=1"]
                if ext == "mp4":
                    args += ["-tag:v", "hvc1"]
            else:
                args += ["-c:v", "libx264", "-preset", "ultrafast", "-crf", "28"]
            if codec.endswith("ac3"):
                args += ["-c:a", "ac3", "-b:a", "384k", "-ac", "6"]
            else:
                args += ["-c:a", "aac", "-b:a", "96k", "-ac", "2"]
            if ext == "mp4":
                args += ["-movflags", "+faststart", "-f", "mp4"]
            else:
                args += ["-f", "matroska"]
            args.append(os.path.join(work, "out"))
            self._run(args, cwd=work)
            os.replace(os.path.join(work, "out"), out)
        finally:
            shutil.rmtree(work, ignore_errors=True)
