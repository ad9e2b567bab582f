#!/usr/bin/env python3
"""A scripted RFB 3.8 server that stops reading after the handshake.

  silent_rfb_server.py PORTFILE

Takes one client through the handshake and its opening messages as
fake_rfb_server.py does, then sends fence requests with long payloads and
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

from fake_rfb_server import accept_client

FENCE_REQUEST = 1 << 31
FENCES = 20000  # 5 MB of answers, beyond any loopback buffers


def send_fences(conn):
    fence = struct.pack(">B3xIB", 248, FENCE_REQUEST, 255) + bytes(255)
    try:
        for _ in range(FENCES // 100):
            conn.sendall(fence * 100)
    except OSError:
        pass


def main():
    conn = accept_client(sys.argv[1], receive_buffer=4096)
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
