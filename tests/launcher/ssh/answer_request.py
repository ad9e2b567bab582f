"""Forced command of the test account: reads the session request line from
the shell channel, answers with the prepared reply, and records every byte
that the client sent until it disconnects."""
import os
import sys

exchange = sys.argv[1]
received = b""
while b"\n" not in received:
    chunk = os.read(0, 4096)
    if not chunk:
        break
    received += chunk
with open(os.path.join(exchange, "reply"), "rb") as reply:
    os.write(1, reply.read())
while True:
    chunk = os.read(0, 4096)
    if not chunk:
        break
    received += chunk
partial = os.path.join(exchange, "request.part")
with open(partial, "wb") as request:
    request.write(received)
os.rename(partial, os.path.join(exchange, "request"))
