#!/usr/bin/env python3
"""A scripted RFB 3.8 server for cases that no real server produces.

  fake_rfb_server.py PORTFILE HEX [MS HEX]...

Listens on a free port of 127.0.0.1 (written to PORTFILE), takes one client
through the None handshake with a 320 x 200 desktop, waits until the client
has sent its opening messages (86 bytes; it never confirms continuous
updates, so none are asked for),
then sends the bytes HEX, each further HEX MS milliseconds after the one
before, and keeps reading until the client leaves. A HEX of the form @FILE
stands for the bytes of FILE.
"""
import socket
import struct
import sys
import time

OPENING_BYTES = 20 + 4 + 13 * 4 + 10  # pixel format, encodings, first request


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            sys.exit("client left early")
        data += chunk
    return data


def payload(arg):
    if arg.startswith("@"):
        with open(arg[1:], "rb") as f:
            return f.read()
    return bytes.fromhex(arg)


def accept_client(port_file, receive_buffer=0):
    """Takes one client through the handshake and its opening messages."""
    listener = socket.socket()
    if receive_buffer:  # the accepted socket takes it over
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    with open(port_file, "w") as f:
        f.write(str(listener.getsockname()[1]))
    conn, _ = listener.accept()
    conn.settimeout(30)
    conn.sendall(b"RFB 003.008\n")
    read_exactly(conn, 12)
    conn.sendall(bytes([1, 1]))  # one security type: None
    read_exactly(conn, 1)
    conn.sendall(struct.pack(">I", 0))
    read_exactly(conn, 1)  # ClientInit
    pixel_format = struct.pack(">BBBBHHHBBB3x", 32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
    name = b"fake"
    conn.sendall(struct.pack(">HH", 320, 200) + pixel_format + struct.pack(">I", len(name)) + name)
    read_exactly(conn, OPENING_BYTES)
    return conn


def main():
    conn = accept_client(sys.argv[1])
    conn.sendall(payload(sys.argv[2]))
    for ms, later in zip(sys.argv[3::2], sys.argv[4::2]):
        time.sleep(int(ms) / 1000)
        conn.sendall(payload(later))
    # However long the client takes over what it got, it ends the session:
    # its test closes it (and the test's clean-up ends this server).
    conn.settimeout(None)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


if __name__ == "__main__":
    main()
