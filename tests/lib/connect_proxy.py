#!/usr/bin/env python3
"""An HTTP proxy on 127.0.0.1 that only tunnels (CONNECT), and only to
loopback. It prints every request line, so that a test can count what went
through it.

    connect_proxy.py PORT
"""
import socket
import socketserver
import sys
import threading

LOOPBACK = {"127.0.0.1", "localhost", "::1"}
MAX_HEAD = 16384


def reply(conn, status):
    conn.sendall(f"HTTP/1.1 {status}\r\nContent-Length: 0\r\n\r\n".encode())


def copy(src, dst):
    try:
        while data := src.recv(65536):
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def read_head(conn):
    head = b""
    while b"\r\n\r\n" not in head:
        data = conn.recv(4096)
        if not data or len(head) > MAX_HEAD:
            return None
        head += data
    return head


def target_of(line):
    """(host, port) of a CONNECT request line, or the status to refuse it with."""
    parts = line.split(" ")
    if len(parts) != 3 or parts[0] != "CONNECT":
        return "405 Only CONNECT"
    host, _, port = parts[1].rpartition(":")
    host = host.strip("[]")
    if host not in LOOPBACK:
        return "403 Loopback only"
    if not port.isdigit():
        return "400 Bad target"
    return host, int(port)


class Tunnel(socketserver.BaseRequestHandler):
    def handle(self):
        head = read_head(self.request)
        if head is None:
            return
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        print("proxy request:", line, flush=True)
        target = target_of(line)
        if isinstance(target, str):
            reply(self.request, target)
            return
        try:
            upstream = socket.create_connection(target, timeout=10)
        except OSError:
            reply(self.request, "502 No connection")
            return
        upstream.settimeout(None)
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        back = threading.Thread(target=copy, args=(upstream, self.request), daemon=True)
        back.start()
        copy(self.request, upstream)
        back.join()
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    with Server(("127.0.0.1", int(sys.argv[1])), Tunnel) as server:
        print("proxy on", sys.argv[1], flush=True)
        server.serve_forever()
