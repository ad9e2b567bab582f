#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: small server streams, one per message kind
and rectangle form, each behind the byte that picks the client's pixel format.
Run it from anywhere; the seeds go to seeds/ beside it. Needs ImageMagick's
convert for the JPEG seed."""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def rect(x, y, w, h, enc):
    return struct.pack(">HHHHi", x, y, w, h, enc)


def update(*rects, last_rect=False):
    count = 65535 if last_rect else len(rects)
    body = b"".join(rects) + (rect(0, 0, 0, 0, -224) if last_rect else b"")
    return b"\x00\x00" + struct.pack(">H", count) + body


def compact(n):
    out = bytes([n & 0x7F | (0x80 if n > 0x7F else 0)])
    if n > 0x7F:
        out += bytes([(n >> 7) & 0x7F | (0x80 if n > 0x3FFF else 0)])
    if n > 0x3FFF:
        out += bytes([n >> 14])
    return out


def tight_zlib(stream, data):
    z = stream.compress(data) + stream.flush(zlib.Z_SYNC_FLUSH)
    return compact(len(z)) + z


def tiny_jpeg():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "t.jpg")
        subprocess.run(["/usr/bin/convert", "-size", "8x8", "gradient:red-blue",
                        "-quality", "50", "-strip", path], check=True)
        return open(path, "rb").read()


def seeds():
    tight = zlib.compressobj(6, zlib.DEFLATED, 15)
    pixels = bytes(range(48))
    jpeg = tiny_jpeg()
    yield "tight_fill", update(rect(0, 0, 4, 4, 7) + b"\x80\x10\x20\x30")
    yield "tight_copy_zlib", update(rect(0, 0, 4, 4, 7) + b"\x01" + tight_zlib(tight, pixels))
    yield "tight_palette", update(
        rect(0, 0, 8, 2, 7) + b"\x40\x01\x01" + b"\xff\x00\x00\x00\x00\xff" + b"\xa5\x5a",
        rect(0, 0, 4, 4, 7) + b"\x50\x01\x02" + bytes(9)
        + tight_zlib(zlib.compressobj(), bytes([0, 1, 2, 1] * 4)))
    yield "tight_gradient", update(rect(0, 0, 2, 2, 7) + b"\x60\x02"
                                   + tight_zlib(zlib.compressobj(), bytes(range(12))))
    yield "tight_jpeg", update(rect(0, 0, 8, 8, 7) + b"\x90" + compact(len(jpeg)) + jpeg,
                               last_rect=True)
    zrle = zlib.compressobj()
    # A row of tiles 64 x 2, the last 2 x 2: solid, packed, plain run,
    # palette run, raw.
    tiles = (b"\x01\x01\x02\x03"
             + b"\x02\xff\x00\x00\x00\x00\xff" + bytes([0x5A] * 16)
             + b"\x80\x01\x02\x03\x7f"
             + b"\x82\x01\x01\x01\x02\x02\x02\x81\x7f"
             + b"\x00" + bytes(range(12)))
    chunk = zrle.compress(tiles) + zrle.flush(zlib.Z_SYNC_FLUSH)
    yield "zrle", update(rect(0, 0, 258, 2, 16) + struct.pack(">I", len(chunk)) + chunk)
    yield "pseudo", update(
        rect(1, 1, 2, 2, -239) + bytes(16) + b"\xc0\x80",
        rect(0, 0, 0, 0, -307) + struct.pack(">I", 4) + b"desk",
        rect(0, 0, 800, 600, -308) + b"\x01\x00\x00\x00" + struct.pack(">IHHHHI", 0, 0, 0, 800, 600, 0),
        rect(0, 0, 1024, 768, -223),
        rect(0, 0, 1, 1, 0) + b"\x01\x02\x03\x04")
    yield "messages", (b"\x01\x00" + struct.pack(">HH", 250, 2) + bytes(12)  # colour map
                       + b"\x02"  # bell
                       + b"\x03\x00\x00\x00" + struct.pack(">I", 3) + b"cut"
                       + b"\x96"  # end of continuous updates
                       + b"\xf8\x00\x00\x00" + struct.pack(">IB", 0x80000002, 4) + b"PERF")


def main():
    out = os.path.join(HERE, "seeds")
    os.makedirs(out, exist_ok=True)
    for name, stream in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"\x00" + stream)


if __name__ == "__main__":
    main()
