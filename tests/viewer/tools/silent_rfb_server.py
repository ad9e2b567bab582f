#!/usr/bin/env python3
"""A scripted RFB 3.8 server that stops reading after the handshake.

  silent_rfb_server.py PORTFILE

Takes one client through the None handshake with a 320 x 200 desktop and
its opening messages (86 bytes), then sends fence requests with long payloads and
never reads again: the client's answers alone are more than the two ends'
buffers hold, so its writes wait on the server from then on. Ends when the
client has gone, or after ten minutes.
"""
import select
import socket
import struct
import sys
import threading
import time

from fake_rfb_server import greet_client, read_exactly

FENCE_REQUEST = 1 << 31
FENCES = 20000  # 5 MB of answers, beyond any loopback buffers
OPENING_BYTES = 20 + 4 + 13 * 4 + 10  # pixel format, encodings, first request


def accept_client(port_file):
    listener = socket.socket()
    # The accepted socket takes it over: the server's end holds little.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    with open(port_file, "w") as f:
        f.write(str(listener.getsockname()[1]))
    conn, _ = listener.accept()
    conn.settimeout(30)
    greet_client(conn)
    read_exactly(conn, OPENING_BYTES)
    return conn


def send_fences(conn):
    fence = struct.pack(">B3xIB", 248, FENCE_REQUEST, 255) + bytes(255)
    try:
        for _ in range(FENCES // 100):
            conn.sendall(fence * 100)
    except OSError:
        pass


def main():
    conn = accept_client(sys.argv[1])
    conn.settimeout(None)
    threading.Thread(target=send_fences, args=(conn,), daemon=True).start()
    # Without reading, only a reset or an error tells that the client went.
    deadline = time.monotonic() + 600
    poller = select.poll()
    poller.register(conn, select.POLLERR | select.POLLHUP)
    while time.monotonic() < deadline and not poller.poll(1000):
        pass


if __name__ == "__main__":
    main()
