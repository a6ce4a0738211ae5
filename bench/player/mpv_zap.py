#!/usr/bin/env python3
"""Channel zaps in the mpv command-line player, the reference: mpv with its own window (vo=gpu) on
the same display (software OpenGL allowed, as under Xvfb), driven through its JSON IPC. For each zap: the time from `loadfile` to
`playback-restart`, which mpv sends once the first frame of the new file is shown.
usage: mpv_zap.py URL_A URL_B [ZAPS]"""
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    a, b = sys.argv[1], sys.argv[2]
    zaps = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    sock_path = os.path.join(tempfile.mkdtemp(), "mpv.sock")
    proc = subprocess.Popen(["mpv", "--no-config", "--idle=yes", "--force-window=yes", "--geometry=640x360",
                             "--vo=gpu", "--gpu-context=x11egl", "--gpu-sw=yes", "--hwdec=no", "--ao=null", "--ytdl=no", "--osc=no",
                             "--input-ipc-server=" + sock_path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            if os.path.exists(sock_path):
                break
            time.sleep(0.05)
        s = socket.socket(socket.AF_UNIX)
        s.connect(sock_path)
        f = s.makefile("rwb")
        times = []
        for zap in range(zaps + 1):
            url = (a, b)[zap % 2]
            start = time.perf_counter()
            f.write((json.dumps({"command": ["loadfile", url, "replace"]}) + "\n").encode())
            f.flush()
            while True:
                msg = json.loads(f.readline())
                if msg.get("event") == "playback-restart":
                    break
                if msg.get("event") == "end-file" and msg.get("reason") == "error":
                    sys.exit("mpv could not play " + url)
            ms = (time.perf_counter() - start) * 1000
            print("%s %d: playback start %.0f ms" % ("zap" if zap else "warm-up", zap, ms), flush=True)
            if zap:
                times.append(ms)
            time.sleep(0.5)
        print("mpv median playback-start %.1f ms over %d zaps" % (statistics.median(times), len(times)))
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
