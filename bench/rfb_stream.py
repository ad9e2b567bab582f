"""Recorded RFB server streams: their files, their framing and their replay.

A recording is NAME.json, a header, beside NAME.rfb.xz, every byte that the
server sent after ServerInit. The header names the screen size, the
ServerInit pixel format, the pixel format the stream is in (the one the
recording client asked for), the encodings it announced, and counts taken
while framing the stream.
"""

import io
import json
import lzma
import os
import socket
import struct
import threading
import time

FENCE_REQUEST = 1 << 31
FENCE_PAYLOAD = b"BNCH"

# The viewer's pixel format: 32 bits, depth 24, little-endian, red in the
# lowest byte.
VIEWER_FORMAT = bytes.fromhex("2018000100ff00ff00ff000810000000")

# The encodings the viewer announces, per preferred encoding.
ENCODING_SETS = {
    "tight": [7, 16, 0, -249, -472, -766, -223, -312, -313, -239, -224, -307, -308],
    "zrle": [16, 0, -249, -472, -766, -223, -312, -313, -239, -224, -307, -308],
}


class StreamEnd(Exception):
    pass


class Source:
    """Exact reads from a socket or a bytes object, with every byte kept when
    `keep` is a list."""

    def __init__(self, read_some, keep=None):
        self._read_some = read_some
        self._buf = bytearray()
        self._keep = keep

    def read(self, n):
        while len(self._buf) < n:
            chunk = self._read_some(max(65536, n - len(self._buf)))
            if not chunk:
                raise StreamEnd()
            self._buf += chunk
        out = bytes(self._buf[:n])
        del self._buf[:n]
        if self._keep is not None:
            self._keep.append(out)
        return out

    def u8(self):
        return self.read(1)[0]

    def u16(self):
        return struct.unpack(">H", self.read(2))[0]

    def u32(self):
        return struct.unpack(">I", self.read(4))[0]

    def s32(self):
        return struct.unpack(">i", self.read(4))[0]


class Counts:
    def __init__(self):
        self.messages = {}
        self.updates = self.rects = self.pixels = 0
        self.enc_rects = {}
        self.jpeg = self.fence_requests = 0

    def as_dict(self):
        return {"messages": {str(k): v for k, v in sorted(self.messages.items())},
                "updates": self.updates, "rects": self.rects, "pixels": self.pixels,
                "enc_rects": {str(k): v for k, v in sorted(self.enc_rects.items())},
                "tight_jpeg": self.jpeg, "fence_requests": self.fence_requests,
                "mpixels": round(self.pixels / 1e6, 3)}


def compact_length(src):
    n = 0
    for i in range(3):
        b = src.u8()
        if i == 2:
            return n | b << 14
        n |= (b & 0x7F) << (7 * i)
        if not b & 0x80:
            break
    return n


def skip_tight(src, w, h, counts):
    control = src.u8()
    if control >= 0x90:
        counts.jpeg += 1
        src.read(compact_length(src))
        return
    if control >= 0x80:
        src.read(3)
        return
    filt = src.u8() if control & 0x40 else 0
    length = w * h * 3
    if filt == 1:
        colours = src.u8() + 1
        src.read(3 * colours)
        length = h * ((w + 7) // 8) if colours == 2 else w * h
    src.read(length if length < 12 else compact_length(src))


def read_update(src, bytes_per_pixel, counts):
    """One FramebufferUpdate after its type byte; False at a LastRect."""
    src.read(1)
    count = src.u16()
    counts.updates += 1
    for _ in range(count):
        _, _, w, h, enc = struct.unpack(">HHHHi", src.read(12))
        counts.rects += 1
        counts.enc_rects[enc] = counts.enc_rects.get(enc, 0) + 1
        if enc in (0, 7, 16):
            counts.pixels += w * h
        if enc == 7:
            skip_tight(src, w, h, counts)
        elif enc == 16:
            src.read(src.u32())
        elif enc == 0:
            src.read(w * h * bytes_per_pixel)
        elif enc == -239:
            src.read(w * h * bytes_per_pixel + h * ((w + 7) // 8))
        elif enc == -307:
            src.read(src.u32())
        elif enc == -308:
            screens = src.u8()
            src.read(3 + 16 * screens)
        elif enc == -224:
            return
        elif enc != -223:
            raise ValueError("encoding %d in the stream" % enc)


def read_message(src, bytes_per_pixel, counts):
    """Frames one server message; returns (type, fence flags and payload)."""
    kind = src.u8()
    counts.messages[kind] = counts.messages.get(kind, 0) + 1
    if kind == 0:
        read_update(src, bytes_per_pixel, counts)
    elif kind == 1:
        src.read(3)
        src.read(6 * src.u16())
    elif kind == 3:
        src.read(3)
        src.read(src.u32())
    elif kind == 248:
        src.read(3)
        flags = src.u32()
        payload = src.read(src.u8())
        if flags & FENCE_REQUEST:
            counts.fence_requests += 1
        return kind, (flags, payload)
    elif kind not in (2, 150):
        raise ValueError("server message %d in the stream" % kind)
    return kind, None


def count_stream(data, bytes_per_pixel=4):
    counts = Counts()
    src = Source(io.BytesIO(data).read)
    try:
        while True:
            read_message(src, bytes_per_pixel, counts)
    except StreamEnd:
        pass
    return counts


def save(folder, name, header, data):
    os.makedirs(folder, exist_ok=True)
    header = dict(header, format="rfb-recording-1", stream_file=name + ".rfb.xz",
                  stream_bytes=len(data), stats=count_stream(data).as_dict())
    header["pixels"] = header["stats"]["pixels"]
    with lzma.open(os.path.join(folder, name + ".rfb.xz.part"), "wb", preset=1) as f:
        f.write(data)
    os.replace(os.path.join(folder, name + ".rfb.xz.part"), os.path.join(folder, name + ".rfb.xz"))
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(header, f, indent=1)


def load(path):
    with open(path) as f:
        header = json.load(f)
    with lzma.open(os.path.join(os.path.dirname(path), header["stream_file"])) as f:
        data = f.read()
    return header, data


def server_init(header):
    name = header.get("name", "").encode()
    return (struct.pack(">HH", header["width"], header["height"]) +
            bytes.fromhex(header["server_pixel_format"]) + struct.pack(">I", len(name)) + name)


class ClientWatch(threading.Thread):
    """Reads the client's messages and notes its first update request and
    its answer to the replay's fence."""

    SIZES = {0: 19, 3: 9, 4: 7, 5: 5, 150: 9}

    def __init__(self, src):
        super().__init__(daemon=True)
        self.src = src
        self.requested = threading.Event()
        self.answered = threading.Event()
        self.answer_time = None

    def run(self):
        try:
            while True:
                self.one()
        except (StreamEnd, OSError, ValueError):
            pass
        self.requested.set()
        self.answered.set()

    def one(self):
        kind = self.src.u8()
        if kind in self.SIZES:
            self.src.read(self.SIZES[kind])
            if kind == 3:
                self.requested.set()
        elif kind == 2:
            self.src.read(1)
            self.src.read(4 * self.src.u16())
        elif kind == 6:
            self.src.read(3)
            self.src.read(self.src.u32() & 0x7FFFFFFF)
        elif kind == 248:
            self.src.read(3)
            flags = self.src.u32()
            payload = self.src.read(self.src.u8())
            if payload == FENCE_PAYLOAD and not flags & FENCE_REQUEST:
                self.answer_time = time.monotonic()
                self.answered.set()
        elif kind == 251:
            self.src.read(5)
            self.src.read(16 * self.src.u8() + 1)
        else:
            raise ValueError("client message %d" % kind)


def replay(conn, header, data, on_start, on_end, timeout):
    """Serves one connection: RFB 3.8 with security None, the recorded
    ServerInit, then, once the client has asked for an update, the whole stream
    and a fence. Returns the seconds from the first update byte to the
    client's answer to that fence, or None when none came within timeout."""
    conn.settimeout(timeout)
    conn.sendall(b"RFB 003.008\n")
    src = Source(conn.recv)
    src.read(12)
    conn.sendall(b"\x01\x01")
    src.read(1)
    conn.sendall(b"\x00\x00\x00\x00")
    src.read(1)  # ClientInit
    conn.sendall(server_init(header))
    watch = ClientWatch(src)
    watch.start()
    if not watch.requested.wait(timeout):
        return None
    on_start()
    start = time.monotonic()
    conn.sendall(data)
    conn.sendall(struct.pack(">B3xIB", 248, FENCE_REQUEST | 0b11, len(FENCE_PAYLOAD)) + FENCE_PAYLOAD)
    if not watch.answered.wait(timeout) or watch.answer_time is None:
        return None
    on_end()
    return watch.answer_time - start


def listen():
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    return srv
