#!/usr/bin/python3
"""The stand-in service's API behind the TLS front: the session broker, the
web proxy's session request, the version file and the download page. The
broker signs in any user ID and password.

Replies can be chosen per path: REPLIES (a JSON file, read on every request)
maps a path to {"status": int, "body": text, "headers": {name: value},
"delay": seconds before the answer}; a path it does not name gets the
built-in reply below. Every request is
appended to REQUESTS as one JSON line (method, path, headers, body); the
bodies hold the users' passwords, so only the owner may read the file.
"""

import argparse
import json
import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SESSION_PREFIX = "/session/https/"


# The session handed out: the desktop of start.sh --desktop when there is
# one. Its picture settings differ from every default, so that tests see
# them reach the viewer.
SESSION = {"cookie": "devstack", "port": 5901}
SETTINGS = {"compression": 6, "quality": 80, "subsample": 1}


def builtin_reply(method, path):
    if path == "/session/start/" and method == "POST":
        return 200, {"host": "localhost", "ip": "127.0.0.1", "port": 22}
    if path.startswith(SESSION_PREFIX) and method == "POST":
        return 200, {"session": SESSION, "websock": True, "protocol": "vnc",
                     "settings": SETTINGS}
    if path == "/downloads/pellucard-client-version.txt":
        return 200, "3.0.3\n"
    if path == "/download-corvelline/":
        return 200, "<html><body><h1>Pellucard Corvelline downloads</h1></body></html>\n"
    return 404, "not found\n"


class Api(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "devstack"

    def do_GET(self):
        self.answer(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.answer(self.rfile.read(length))

    def answer(self, body):
        path = self.path.split("?", 1)[0]
        self.server.record({
            "method": self.command,
            "path": path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
        })
        status, content, headers, delay = self.server.reply_for(self.command, path)
        time.sleep(delay)
        data = content.encode("utf-8")
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, fmt, *args):
        pass


class ApiServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, replies, requests):
        super().__init__(address, Api)
        self.replies = replies
        self.requests = requests
        self.lock = threading.Lock()

    def record(self, request):
        with self.lock:
            fd = os.open(self.requests, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
            # A log that a test truncated or made anew is the owner's again.
            os.fchmod(fd, 0o600)
            with open(fd, "a", encoding="utf-8") as log:
                log.write(json.dumps(request) + "\n")

    def reply_for(self, method, path):
        chosen = {}
        try:
            with open(self.replies, encoding="utf-8") as f:
                chosen = json.load(f)
        except FileNotFoundError:
            pass
        if path in chosen:
            entry = chosen[path]
            return (entry.get("status", 200), entry.get("body", ""), entry.get("headers", {}),
                    entry.get("delay", 0))
        status, content = builtin_reply(method, path)
        if isinstance(content, str):
            return status, content, {"Content-Type": "text/plain"}, 0
        return status, json.dumps(content), {"Content-Type": "application/json"}, 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--replies", required=True)
    parser.add_argument("--requests", required=True)
    parser.add_argument("--desktop-cookie")
    parser.add_argument("--desktop-port", type=int)
    args = parser.parse_args()
    if args.desktop_cookie is not None:
        SESSION.update(cookie=args.desktop_cookie, port=args.desktop_port)
    server = ApiServer(("127.0.0.1", 0), args.replies, args.requests)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
