#!/usr/bin/env python3
"""A scripted RFB 3.8 server for cases that no real server produces.

  fake_rfb_server.py [--log LOG] PORTFILE HEX [STEP HEX]...

Listens on a free port of 127.0.0.1 (written to PORTFILE), takes one client
through the None handshake with a 320 x 200 desktop, waits until the client
has sent its opening messages (pixel format, encodings, then its first update
request; it never confirms continuous updates, so none are asked for),
then sends the bytes HEX. Each further HEX is sent after its STEP: a number
of milliseconds after the one before, or "on:TYPE", once the client has sent
a further message of that type. A HEX of the form @FILE stands for the
bytes of FILE. It keeps reading until the client leaves, however long the
client takes (its test closes it, and the test's clean-up ends this server);
with --log, each client message after ClientInit is a line of LOG, as
rfb_client_messages.py writes it.
"""
import queue
import socket
import struct
import sys
import threading
import time

from rfb_client_messages import describe, read_message

WAIT = 30  # seconds, for the client and for each of its messages


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def payload(arg):
    if arg.startswith("@"):
        with open(arg[1:], "rb") as f:
            return f.read()
    return bytes.fromhex(arg)


def log_messages(conn, log, kinds):
    """Reads the client's messages until it leaves; their types go to kinds."""
    try:
        while True:
            kind, body = read_message(lambda n: read_exactly(conn, n))
            if log:
                log.write(describe(kind, body) + "\n")
                log.flush()
            kinds.put(kind)
    except (EOFError, OSError):
        kinds.put(None)


def wait_for_message(kinds, kind):
    while True:
        got = kinds.get(timeout=WAIT)
        if got is None:
            sys.exit("client left before sending message %d" % kind)
        if got == kind:
            return


def greet_client(conn):
    """Takes the client through the None handshake to a 320 x 200 desktop."""
    conn.sendall(b"RFB 003.008\n")
    read_exactly(conn, 12)
    conn.sendall(bytes([1, 1]))  # one security type: None
    read_exactly(conn, 1)
    conn.sendall(struct.pack(">I", 0))
    read_exactly(conn, 1)  # ClientInit
    pixel_format = struct.pack(">BBBBHHHBBB3x", 32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
    name = b"fake"
    conn.sendall(struct.pack(">HH", 320, 200) + pixel_format + struct.pack(">I", len(name)) + name)


def main():
    args = sys.argv[1:]
    log = None
    if args[:1] == ["--log"]:
        log = open(args[1], "w")
        args = args[2:]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(WAIT)
    with open(args[0], "w") as f:
        f.write(str(listener.getsockname()[1]))
    conn, _ = listener.accept()
    conn.settimeout(WAIT)
    greet_client(conn)
    conn.settimeout(None)
    kinds = queue.Queue()
    reader = threading.Thread(target=log_messages, args=(conn, log, kinds), daemon=True)
    reader.start()
    wait_for_message(kinds, 3)
    conn.sendall(payload(args[1]))
    for step, later in zip(args[2::2], args[3::2]):
        if step.startswith("on:"):
            wait_for_message(kinds, int(step[3:]))
        else:
            time.sleep(int(step) / 1000)
        conn.sendall(payload(later))
    reader.join()


if __name__ == "__main__":
    main()
