#!/usr/bin/env python3
"""Side-by-side viewer speed: panoview against TigerVNC's vncviewer.

Replays each recorded desktop stream (shared/perf/recordings) to each viewer
under one Xvfb, in fence mode: the replay server sends the whole stream as
fast as the viewer takes it, then a fence, and the time until the viewer
answers that fence is the wall time. CPU time is the viewer process's user and
system time over the same span (all its threads), sampled from /proc; the X
server's CPU time over the span is shown beside it, because a viewer may leave
part of its drawing to the X server.

Both viewers ask for the same: security None, a shared session, the
recording's preferred encoding, full colour. The stream is the same whatever
they ask.

Usage: viewer_replay.py [--panoview PATH] [--runs N] [--viewers LIST] [RECORDING.json ...]
Prints one line per recording and viewer (the run with the median wall time
of N) and a line of ratios: panoview's figure divided by vncviewer's.
"""

import argparse
import glob
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
SHARED_DIR = os.environ.get("SHARED_DIR", os.path.join(SOURCE_DIR, "..", "shared"))
if not os.path.isdir(os.path.join(SHARED_DIR, "perf")):
    SHARED_DIR = "/work/shared"
PERF_DIR = os.path.join(SHARED_DIR, "perf")
sys.path.insert(0, PERF_DIR)
import replay  # noqa: E402  (the shared replay server, used as a library)
import rfb  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SCREEN = "1920x1080x24"


def cpu_seconds(pid):
    """User plus system time of a live process, all threads, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def start_xvfb(tmp):
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "xvfb.log"), "w"))
    os.close(w)
    with os.fdopen(r) as f:
        display = f.readline().strip()
    if not display:
        proc.kill()
        sys.exit("Xvfb did not start")
    return proc, ":" + display


def viewer_command(name, panoview, hdr, port):
    if name == "panoview":
        return [panoview, "127.0.0.1:%d" % port]
    encoding = "ZRLE" if hdr.get("encoding_set") == "zrle" else "Tight"
    return ["vncviewer", "-SecurityTypes", "None", "-Shared", "-AutoSelect=0", "-FullColor",
            "-PreferredEncoding", encoding, "-RemoteResize=0", "-ReconnectOnError=0",
            "-AlertOnFatalError=0", "127.0.0.1::%d" % port]


def run_once(name, panoview, hdr, data, display, xvfb_pid, tmp):
    srv = replay.listen(0)
    srv.settimeout(30)
    port = srv.getsockname()[1]
    env = dict(os.environ, DISPLAY=display)
    log = open(os.path.join(tmp, "%s.log" % name), "a")
    viewer = subprocess.Popen(viewer_command(name, panoview, hdr, port), env=env,
                              stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    span = {}

    def on_start():
        span["cpu0"], span["x0"] = cpu_seconds(viewer.pid), cpu_seconds(xvfb_pid)

    def on_end():
        span["cpu1"], span["x1"] = cpu_seconds(viewer.pid), cpu_seconds(xvfb_pid)

    try:
        conn, _ = srv.accept()
        try:
            res = replay.serve_connection(conn, hdr, data, "fence", "server", 300, on_start, on_end)
        finally:
            # A bare close would not end the connection while the replay's
            # reader thread still waits in recv on it.
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()
    except (OSError, EOFError, rfb.ProtocolError) as e:
        res = {"ok": False, "error": str(e)}
    finally:
        srv.close()
    try:
        viewer.wait(10)
    except subprocess.TimeoutExpired:
        viewer.terminate()
        try:
            viewer.wait(5)
        except subprocess.TimeoutExpired:
            viewer.kill()
            viewer.wait()
    if not res.get("ok") or res.get("mode") != "fence":
        return None, res.get("error") or res.get("warning") or "no fence answer"
    return {"wall": res["wall_s"], "cpu": span["cpu1"] - span["cpu0"],
            "xcpu": span["x1"] - span["x0"]}, res.get("warning")


def median_run(runs):
    return sorted(runs, key=lambda r: r["wall"])[len(runs) // 2]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("recordings", nargs="*", help="recording headers (default: all in shared/perf/recordings)")
    ap.add_argument("--panoview", default=os.path.join(SOURCE_DIR, "build", "viewer", "panoview"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--viewers", default="panoview,vncviewer", help="comma-separated subset")
    args = ap.parse_args()
    recordings = args.recordings or sorted(glob.glob(os.path.join(PERF_DIR, "recordings", "*.json")))
    viewers = [v for v in ("panoview", "vncviewer") if v in args.viewers.split(",")]
    if "panoview" in viewers and not os.access(args.panoview, os.X_OK):
        sys.exit("no panoview at %s (build it, or pass --panoview)" % args.panoview)
    if not shutil.which("vncviewer"):
        sys.exit("vncviewer is missing (Debian package tigervnc-viewer)")

    tmp = tempfile.mkdtemp(prefix="viewer-replay-")
    xvfb, display = start_xvfb(tmp)
    rows = []
    try:
        for path in recordings:
            hdr, data = rfb.load_stream(path)
            mpx = hdr["stats"]["mpixels"]
            name = os.path.basename(path)[:-len(".json")]
            results = {}
            for viewer in viewers:
                runs = []
                for _ in range(args.runs):
                    r, note = run_once(viewer, args.panoview, hdr, data, display, xvfb.pid, tmp)
                    if note:
                        print("%s %s: %s" % (name, viewer, note), file=sys.stderr)
                    if r:
                        runs.append(r)
                    time.sleep(0.3)
                results[viewer] = median_run(runs) if runs else None
                if runs:
                    results[viewer]["n"] = len(runs)
            rows.append((name, mpx, results))
            print_rows([rows[-1]], header=len(rows) == 1)
    finally:
        xvfb.terminate()
        xvfb.wait()
        print("logs: %s" % tmp, file=sys.stderr)


def print_rows(rows, header):
    if header:
        print("%-12s %-9s %8s %8s %8s %8s %10s %9s" % ("recording", "viewer", "Mpx", "wall s", "CPU s",
                                                      "X CPU s", "Mpx/s", "Mpx/CPU-s"))
    for name, mpx, results in rows:
        for viewer, r in results.items():
            if not r:
                print("%-12s %-9s %8.1f %8s" % (name, viewer, mpx, "failed"))
                continue
            print("%-12s %-9s %8.1f %8.3f %8.3f %8.3f %10.1f %9.1f  (median of %d)" % (
                name, viewer, mpx, r["wall"], r["cpu"], r["xcpu"], mpx / r["wall"],
                mpx / r["cpu"] if r["cpu"] > 0 else float("inf"), r["n"]))
        p, v = results.get("panoview"), results.get("vncviewer")
        if p and v:
            print("%-12s %-9s %8s %8.2f %8.2f %8s %10.2f %9s" % (
                name, "ratio p/v", "", p["wall"] / v["wall"], p["cpu"] / v["cpu"] if v["cpu"] else float("nan"),
                "", v["wall"] / p["wall"],
                "%.2f" % ((v["cpu"] / p["cpu"]) if p["cpu"] else float("nan"))))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
