#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 for tests, with byte ranges (so downloads can
resume). Binds a port the system picks and prints it as the first line.

"/ID" redirects to "/ID.mpd" or "/ID.mp4", whichever the folder holds, so one
address template serves both kinds; "/DashCopyNNNNN.mpd" serves DashVideo01.mpd
under another name (another video id for the engine). QUORVANE_MEDIA_DELAY
(seconds) holds back every answer, for downloads that must still be running;
QUORVANE_MEDIA_RATE (bytes per second) slows every body down, for downloads
stopped half-way. QUORVANE_MEDIA_LOG names a file that gets a line "PATH
BYTES" for each body sent, once it is sent. QUORVANE_MEDIA_UNSIZED=1 leaves
out Content-Length: bodies then end where the connection closes.
QUORVANE_MEDIA_HOLD names a file: while it exists, every body but the
manifests (which look-ups read) trickles at HOLD_RATE, so that a download is
still under way when a test looks, however fast the machine; once the test
removes the file, bodies go on at full speed (or QUORVANE_MEDIA_RATE). Anything
under "/expired/" answers 403, as the service does for addresses that expired.
QUORVANE_MEDIA_COOKIE ("NAME=VALUE") refuses with 403 every request that does
not send that cookie, as the service does a video that needs a sign-in;
"/set-cookie" sets it, for an hour, in the browser that visits it.
Usage: media_server.py FOLDER"""
import os
import re
import sys
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

RANGE = re.compile(r"bytes=(\d*)-(\d*)$")
DELAY = float(os.environ.get("QUORVANE_MEDIA_DELAY", "0"))
RATE = float(os.environ.get("QUORVANE_MEDIA_RATE", "0"))
LOG = os.environ.get("QUORVANE_MEDIA_LOG")
UNSIZED = os.environ.get("QUORVANE_MEDIA_UNSIZED") == "1"
HOLD = os.environ.get("QUORVANE_MEDIA_HOLD")
COOKIE = os.environ.get("QUORVANE_MEDIA_COOKIE")
# Bytes per second: a fragment of the test media then lasts tens of seconds,
# and the engine still reports progress every second and never times out.
HOLD_RATE = 1024


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_header(self, keyword, value):
        if not (UNSIZED and keyword.lower() == "content-length"):
            super().send_header(keyword, value)

    def translate_path(self, path):
        name = path.split("?")[0].rsplit("/", 1)[-1]
        if re.fullmatch(r"DashCopy\w+\.mpd", name):
            path = "/DashVideo01.mpd"
        return super().translate_path(path)

    def send_head(self):
        time.sleep(DELAY)
        if COOKIE and self.path == "/set-cookie":
            page = b"<!doctype html><title>Signed in</title><p>Signed in.</p>"
            self.send_response(200)
            self.send_header("Set-Cookie", COOKIE + "; Max-Age=3600; Path=/")
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return None
        if COOKIE and COOKIE not in (c.strip() for c in self.headers.get("Cookie", "").split(";")):
            self.send_error(403)
            return None
        if self.path.startswith("/expired/"):
            self.send_error(403)
            return None
        name = self.path.split("?")[0].lstrip("/")
        if name and "." not in name and "/" not in name:
            for extension in (".mpd", ".mp4"):
                if os.path.isfile(self.translate_path("/" + name + extension)):
                    self.send_response(302)
                    self.send_header("Location", "/" + name + extension)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return None
        path = self.translate_path(self.path)
        match = RANGE.match(self.headers.get("Range", ""))
        if not match or not os.path.isfile(path):
            return super().send_head()
        size = os.path.getsize(path)
        first, last = match.groups()
        if first == "":
            start, end = max(0, size - int(last or 0)), size - 1
        else:
            start, end = int(first), min(size - 1, int(last) if last else size - 1)
        if start >= size or start > end:
            self.send_error(416)
            return None
        f = open(path, "rb")
        f.seek(start)
        self.send_response(206)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
        self.send_header("Content-Length", str(end - start + 1))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        self.remaining = end - start + 1
        return f

    def copyfile(self, source, outputfile):
        remaining = getattr(self, "remaining", None)
        if remaining is None:
            remaining = os.fstat(source.fileno()).st_size - source.tell()
        sent = 0
        holds = HOLD and not self.path.split("?")[0].endswith(".mpd")
        try:
            while remaining > 0:
                held = holds and os.path.exists(HOLD)
                rate = HOLD_RATE if held else RATE
                step = HOLD_RATE if held else 8192 if RATE else 65536
                chunk = source.read(min(step, remaining))
                if not chunk:
                    break
                outputfile.write(chunk)
                sent += len(chunk)
                remaining -= len(chunk)
                if rate:
                    outputfile.flush()
                    time.sleep(len(chunk) / rate)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # the reader went away: a download cancelled or ended
        finally:
            if LOG:
                with open(LOG, "a") as log:
                    log.write(f"{self.path.split('?')[0]} {sent}\n")


os.chdir(sys.argv[1])
ThreadingHTTPServer.daemon_threads = True
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
