#!/usr/bin/env python3
"""A relay between one RFB client and a server that logs the client's messages.

  rfb_relay.py [--rate BYTES_PER_SECOND] PORTFILE SERVER_PORT LOG [CUTDIR]

Listens on a free port of 127.0.0.1 (written to PORTFILE), relays one client
to 127.0.0.1:SERVER_PORT, and writes one line per client message to LOG: its
type and its fields as rfb_client_messages.py writes them. With CUTDIR, the
file CUTDIR/n.begun appears once the head of the n-th ClientCutText has
come, and its text goes to the file CUTDIR/n before its line is logged. With
--rate, the client's bytes are taken no faster than that, as over a slow
uplink. Expects RFB 3.8 with security None.
"""
import socket
import sys
import threading
import time

RATE = None
if sys.argv[1:2] == ["--rate"]:
    RATE = int(sys.argv[2])
    del sys.argv[1:3]
CHUNK = 65536

from rfb_client_messages import describe, read_message


class Stream:
    def __init__(self, conn, peer):
        self.conn, self.peer = conn, peer

    def read(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.conn.recv(min(n - len(data), CHUNK))
            if not chunk:
                raise EOFError
            if RATE:
                time.sleep(len(chunk) / RATE)
            data += chunk
        self.peer.sendall(data)
        return bytes(data)


cut_texts = 0


def message(s):
    kinds = []

    def read(n):
        data = s.read(n)
        if not kinds:
            kinds.append(data[0])
        elif kinds == [6] and len(sys.argv) > 4:  # the head of a cut text
            kinds.append(None)
            open("%s/%d.begun" % (sys.argv[4], cut_texts + 1), "w").close()
        return data

    kind, body = read_message(read)
    if kind == 6 and len(sys.argv) > 4:
        global cut_texts
        cut_texts += 1
        with open("%s/%d" % (sys.argv[4], cut_texts), "wb") as f:
            f.write(body[7:])
    return describe(kind, body)


def client_to_server(s, log):
    try:
        for n in (12, 1, 1):  # version, security type None, ClientInit: each awaits an answer
            s.read(n)
        while True:
            log.write(message(s) + "\n")
            log.flush()
    except (EOFError, OSError):
        pass
    for c in (s.conn, s.peer):
        try:
            c.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def server_to_client(server, client):
    try:
        while True:
            chunk = server.recv(65536)
            if not chunk:
                break
            client.sendall(chunk)
    except OSError:
        pass
    try:
        client.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    with open(sys.argv[1], "w") as f:
        f.write(str(listener.getsockname()[1]))
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", int(sys.argv[2])), timeout=30)
    server.settimeout(None)
    with open(sys.argv[3], "w") as log:
        pump = threading.Thread(target=server_to_client, args=(server, client), daemon=True)
        pump.start()
        client_to_server(Stream(client, server), log)
        pump.join(5)


if __name__ == "__main__":
    main()
