#!/usr/bin/env python3
"""Records desktops for the benchmarks.

Each workload runs on a fresh TigerVNC Xvnc (1920x1080, depth 24, reached
through a Unix socket only) while a recording client, announcing the viewer's
pixel format and encodings, asks for update after update and keeps every byte
the server sends after ServerInit. Workloads:

  text    a terminal scrolling varied text fast
  photo   photographic pictures shown one after another over the whole screen
  windows ordinary application windows opened, moved about and typed into

each in Tight and in ZRLE. A recording that exists already is kept.

Usage: record_desktops.py [--out FOLDER] [--only NAME,...]
"""

import argparse
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

import rfb_stream

WIDTH, HEIGHT = 1920, 1080
WORKLOAD_SECONDS = 60  # the most any workload may run


def start_xvnc(tmp):
    sock = os.path.join(tmp, "rfb.sock")
    r, w = os.pipe()
    log = open(os.path.join(tmp, "xvnc.log"), "w")
    proc = subprocess.Popen(["Xvnc", "-displayfd", str(w), "-noreset", "-geometry", "%dx%d" % (WIDTH, HEIGHT),
                             "-depth", "24", "-rfbport", "-1", "-rfbunixpath", sock, "-nolisten", "tcp",
                             "-SecurityTypes", "None", "-desktop", "Pellucard bench desktop"],
                            pass_fds=(w,), stdout=log, stderr=log)
    os.close(w)
    with os.fdopen(r) as f:
        display = f.readline().strip()
    if not display:
        proc.kill()
        proc.wait()
        sys.exit("Xvnc did not start; see %s" % log.name)
    return proc, ":" + display, sock


class Recorder(threading.Thread):
    """The client's side: handshake, then one incremental update request
    after each update, fences answered, every server byte kept."""

    def __init__(self, sock_path, encodings):
        super().__init__(daemon=True)
        self.conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.conn.connect(sock_path)
        self.conn.settimeout(WORKLOAD_SECONDS + 30)  # a still desktop sends nothing
        self.encodings = encodings
        self.kept = []
        self.header = {}
        self.stop = threading.Event()
        self.failure = None

    def handshake(self):
        src = rfb_stream.Source(self.conn.recv)
        src.read(12)
        self.conn.sendall(b"RFB 003.008\n")
        types = src.read(src.u8())
        if 1 not in types:
            raise ValueError("no security None")
        self.conn.sendall(b"\x01")
        if src.u32() != 0:
            raise ValueError("security refused")
        self.conn.sendall(b"\x01")  # shared
        width, height = src.u16(), src.u16()
        server_format = src.read(16)
        name = src.read(src.u32()).decode("latin-1")
        self.header = {"width": width, "height": height, "server_pixel_format": server_format.hex(),
                       "stream_pixel_format": rfb_stream.VIEWER_FORMAT.hex(), "name": name,
                       "encodings": self.encodings}
        self.conn.sendall(b"\x00\x00\x00\x00" + rfb_stream.VIEWER_FORMAT)
        self.conn.sendall(struct.pack(">BxH", 2, len(self.encodings)) +
                          b"".join(struct.pack(">i", e) for e in self.encodings))
        self.request(False)
        return src

    def request(self, incremental):
        self.conn.sendall(struct.pack(">BBHHHH", 3, int(incremental), 0, 0, WIDTH, HEIGHT))

    def run(self):
        try:
            src = self.handshake()
            message = []  # kept only once whole
            src._keep = message
            counts = rfb_stream.Counts()
            while not self.stop.is_set():
                kind, fence = rfb_stream.read_message(src, 4, counts)
                self.kept.extend(message)
                message.clear()
                if kind == 0:
                    self.request(True)
                elif fence and fence[0] & rfb_stream.FENCE_REQUEST:
                    flags, payload = fence
                    self.conn.sendall(struct.pack(">B3xIB", 248, flags & 0b111, len(payload)) + payload)
        except (OSError, rfb_stream.StreamEnd, ValueError) as e:
            if not self.stop.is_set():
                self.failure = e

    def finish(self):
        """Stops at once; returns the whole messages kept."""
        self.stop.set()
        self.conn.shutdown(socket.SHUT_RDWR)
        self.join(30)
        self.conn.close()
        return b"".join(self.kept)


def run_commands(commands, display, deadline, log):
    """Runs the commands one after another, each ended at the deadline."""
    for command in commands:
        proc = subprocess.Popen(command, env=dict(os.environ, DISPLAY=display), stdout=log, stderr=log,
                                stdin=subprocess.DEVNULL)
        try:
            proc.wait(max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def text_workload(display, tmp, deadline, log):
    script = os.path.join(tmp, "text.py")
    with open(script, "w") as f:
        f.write(TEXT_SCRIPT)
    run_commands([["xterm", "-geometry", "200x62+0+0", "-fa", "DejaVu Sans Mono", "-fs", "11",
                   "-e", sys.executable, script]], display, deadline, log)


TEXT_SCRIPT = r"""
import random, sys
rng = random.Random(7)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(1, 11)))
         for _ in range(4000)]
out = sys.stdout
for n in range(40000):
    colour = rng.choice(['', '\x1b[31m', '\x1b[32m', '\x1b[1;34m', '\x1b[7m'])
    line = ' '.join(rng.choice(words) for _ in range(rng.randint(0, 30)))
    out.write('%6d %s%s\x1b[0m\n' % (n, colour, line[:190]))
out.flush()
"""


def make_photos(tmp, count):
    """Photograph-like pictures: ImageMagick's plasma fractals, each grown
    from a seed of its own, softened a little."""
    paths = []
    for i in range(count):
        path = os.path.join(tmp, "photo%02d.ppm" % i)
        subprocess.run(["/usr/bin/convert", "-seed", str(i + 1), "-size", "%dx%d" % (WIDTH, HEIGHT),
                        "plasma:fractal", "-blur", "0x1", path], check=True, timeout=60)
        paths.append(path)
    return paths


def photo_workload(display, tmp, deadline, log):
    photos = make_photos(tmp, 8)
    run_commands([["display", "-window", "root", p] for p in photos * 3], display, deadline, log)


APPLICATIONS = [
    ["xcalc", "-geometry", "300x400+100+100"],
    ["xclock", "-update", "1", "-geometry", "300x300+500+100"],
    ["xeyes", "-geometry", "300x200+900+100"],
    ["xlogo", "-geometry", "300x300+1300+100"],
    ["xman", "-geometry", "300x300+1200+550"],
    ["xedit", "-geometry", "900x500+200+500"],
]


def xdotool(display, *args):
    return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=30).stdout.split()


def windows_workload(display, tmp, deadline, log):
    """Application windows open on a plain background, then are moved about
    while text is typed into the editor under the pointer."""
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xsetroot", "-solid", "#3a6ea5"], env=env, timeout=30)
    apps = [subprocess.Popen(a, env=env, stdout=log, stderr=log) for a in APPLICATIONS]
    try:
        windows = [xdotool(display, "search", "--sync", "--onlyvisible", "--limit", "1", "--class", a[0])
                   for a in APPLICATIONS]
        windows = [w[0] for w in windows if w]
        rng = random.Random(5)
        for round in range(120):
            if time.monotonic() > deadline:
                break
            for w in windows[:-1]:
                xdotool(display, "windowmove", w, str(rng.randrange(1500)), str(rng.randrange(650)))
            editor = windows[-1]
            xdotool(display, "windowmove", editor, str(rng.randrange(900)), str(rng.randrange(500)))
            xdotool(display, "mousemove", "--window", editor, "200", "200")
            xdotool(display, "type", "--delay", "2",
                    "round %d: the quick brown fox jumps over the lazy dog\n" % round)
    finally:
        for a in apps:
            a.kill()
            a.wait()


WORKLOADS = {"text": text_workload, "photo": photo_workload, "windows": windows_workload}


def record(name, workload, encoding_set, out):
    tmp = tempfile.mkdtemp(prefix="record-%s-" % name)
    xvnc, display, sock = start_xvnc(tmp)
    try:
        recorder = Recorder(sock, rfb_stream.ENCODING_SETS[encoding_set])
        recorder.start()
        deadline = time.monotonic() + WORKLOAD_SECONDS
        with open(os.path.join(tmp, "workload.log"), "w") as log:
            WORKLOADS[workload](display, tmp, deadline, log)
        data = recorder.finish()
        if recorder.failure:
            sys.exit("%s: recording failed: %s" % (name, recorder.failure))
        rfb_stream.save(out, name, dict(recorder.header, workload=workload, encoding_set=encoding_set),
                        data)
    finally:
        xvnc.terminate()
        xvnc.wait()
    shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.join(os.getcwd(), "recordings"))
    ap.add_argument("--only", default="", help="comma-separated recording names")
    args = ap.parse_args()
    for workload in WORKLOADS:
        for encoding_set in ("tight", "zrle"):
            name = "%s-%s" % (workload, encoding_set)
            if args.only and name not in args.only.split(","):
                continue
            if os.path.exists(os.path.join(args.out, name + ".json")):
                continue
            print("recording %s" % name, flush=True)
            record(name, workload, encoding_set, args.out)


if __name__ == "__main__":
    main()
