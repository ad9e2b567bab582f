#!/usr/bin/env python3
"""Side-by-side viewer speed: panoview against TigerVNC's vncviewer, beside
each recording's floor.

Replays each recorded desktop to each viewer under one Xvfb: the whole stream
as fast as the viewer takes it, then a fence; the time until the viewer
answers that fence is the wall time. CPU time is the viewer's user and system
time over the same span (all its threads), from /proc; the X server's CPU time
over the span is shown beside it, because a viewer may leave part of its
drawing to the X server. Peak memory is the viewer's peak resident size. The
floor is what zlib and libjpeg-turbo alone take for the recording's
compressed data (bench/decoder_floor).

Both viewers ask for the same: security None, a shared session, the
recording's preferred encoding, full colour. The stream is the same whatever
they ask.

Usage: viewer_replay.py [FOLDER] [--build DIR] [--runs N] [--viewers LIST] [--only NAMES]
                        [--before PANOVIEW]
FOLDER defaults to the build tree's own recordings, made first when missing.
With --before, another panoview (of an earlier commit, say) runs as the
viewer "before". Runs interleave the viewers; each figure is the run with the
median wall time.
"""

import argparse
import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile

import rfb_stream

HERE = os.path.dirname(os.path.abspath(__file__))
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SCREEN = "1920x1080x24"
TIMEOUT = 300


def cpu_seconds(pid):
    """User plus system time of a live process, all threads, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def peak_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def start_xvfb(tmp):
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0", SCREEN, "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(tmp, "xvfb.log"), "w"))
    os.close(w)
    with os.fdopen(r) as f:
        display = f.readline().strip()
    if not display:
        proc.kill()
        proc.wait()
        sys.exit("Xvfb did not start")
    return proc, ":" + display


def viewer_command(name, panoview, header, port):
    if name in panoview:
        return [panoview[name], "127.0.0.1:%d" % port]
    encoding = "ZRLE" if header.get("encoding_set") == "zrle" else "Tight"
    return ["vncviewer", "-SecurityTypes", "None", "-Shared", "-AutoSelect=0", "-FullColor",
            "-PreferredEncoding", encoding, "-RemoteResize=0", "-ReconnectOnError=0",
            "-AlertOnFatalError=0", "127.0.0.1::%d" % port]


def stop(proc):
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def run_once(name, panoview, header, data, display, xvfb_pid, tmp):
    srv = rfb_stream.listen()
    srv.settimeout(30)
    port = srv.getsockname()[1]
    log = open(os.path.join(tmp, "%s.log" % name), "a")
    viewer = subprocess.Popen(viewer_command(name, panoview, header, port),
                              env=dict(os.environ, DISPLAY=display), stdout=log, stderr=log,
                              stdin=subprocess.DEVNULL)
    span = {}

    def on_start():
        span["cpu0"], span["x0"] = cpu_seconds(viewer.pid), cpu_seconds(xvfb_pid)

    def on_end():
        span["cpu1"], span["x1"] = cpu_seconds(viewer.pid), cpu_seconds(xvfb_pid)
        span["peak"] = peak_mib(viewer.pid)

    wall = None
    try:
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            raise OSError("no connection within 30 s")
        try:
            wall = rfb_stream.replay(conn, header, data, on_start, on_end, TIMEOUT)
        finally:
            # A bare close would leave the connection open while the
            # replay's watch of the client still waits in recv on it.
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()
    except (OSError, rfb_stream.StreamEnd) as e:
        print("%s: %s" % (name, e), file=sys.stderr)
    finally:
        srv.close()
        stop(viewer)
    if wall is None:
        return None
    return {"wall": wall, "cpu": span["cpu1"] - span["cpu0"], "xcpu": span["x1"] - span["x0"],
            "peak": span["peak"]}


def floors(floor_program, folder):
    """Seconds of inflating and of JPEG decoding, by recording name."""
    out = subprocess.run([floor_program, folder], check=True, capture_output=True, text=True).stdout
    return {name: float(zlib) + float(jpeg)
            for name, zlib, jpeg in (line.split() for line in out.splitlines())}


def own_recordings(build):
    folder = os.path.join(build, "bench", "recordings")
    subprocess.run([sys.executable, os.path.join(HERE, "record_desktops.py"), "--out", folder], check=True)
    return folder


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", nargs="?", help="a folder of recordings")
    ap.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"))
    ap.add_argument("--panoview", help="default: BUILD/viewer/panoview")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--viewers", default="panoview,vncviewer", help="comma-separated subset")
    ap.add_argument("--only", default="", help="comma-separated recording names")
    ap.add_argument("--before", help="another panoview, run as the viewer \"before\"")
    args = ap.parse_args()
    panoview = {"panoview": args.panoview or os.path.join(args.build, "viewer", "panoview")}
    if args.before:
        panoview["before"] = args.before
    floor_program = os.path.join(args.build, "bench", "decoder_floor")
    viewers = [v for v in ("panoview", "vncviewer") if v in args.viewers.split(",")]
    viewers[:0] = ["before"] if args.before else []
    for program in [panoview[v] for v in viewers if v in panoview] + [floor_program]:
        if not os.access(program, os.X_OK):
            sys.exit("no %s (build it first)" % program)
    if "vncviewer" in viewers and not shutil.which("vncviewer"):
        sys.exit("vncviewer is missing (Debian package tigervnc-viewer)")

    folder = args.folder or own_recordings(args.build)
    paths = sorted(glob.glob(os.path.join(folder, "*.json")))
    if args.only:
        paths = [p for p in paths if os.path.basename(p)[:-5] in args.only.split(",")]
    floor = floors(floor_program, folder)
    tmp = tempfile.mkdtemp(prefix="viewer-replay-")
    xvfb, display = start_xvfb(tmp)
    print_header()
    try:
        for path in paths:
            header, data = rfb_stream.load(path)
            name = os.path.basename(path)[:-len(".json")]
            runs = {v: [] for v in viewers}
            for _ in range(args.runs):
                for viewer in viewers:
                    r = run_once(viewer, panoview, header, data, display, xvfb.pid, tmp)
                    if r:
                        runs[viewer].append(r)
            print_rows(name, header["stats"]["mpixels"], floor[name], runs)
    finally:
        xvfb.terminate()
        xvfb.wait()
        print("viewer logs: %s" % tmp, file=sys.stderr)


def print_header():
    print("%-14s %7s %6s | %-9s %7s %6s %7s %6s %7s | %7s" % (
        "recording", "Mpx", "floor", "viewer", "wall s", "/floor", "CPU s", "/floor", "X CPU s",
        "peak MB"))


def print_rows(name, mpx, floor, runs):
    for viewer, results in runs.items():
        if not results:
            print("%-14s %7.1f %6.3f | %-9s failed" % (name, mpx, floor, viewer))
            continue
        r = sorted(results, key=lambda r: r["wall"])[len(results) // 2]
        print("%-14s %7.1f %6.3f | %-9s %7.3f %5.2fx %7.3f %5.2fx %7.3f | %7.1f" % (
            name, mpx, floor, viewer, r["wall"], r["wall"] / floor, r["cpu"], r["cpu"] / floor,
            r["xcpu"], r["peak"]))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
