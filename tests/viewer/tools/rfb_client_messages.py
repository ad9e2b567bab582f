"""The RFB messages that a client sends, read one at a time for a test's log.

read_message(read) reads one message with read(n), which returns exactly n
bytes, and returns its type and the bytes after the type; describe(kind, body)
gives one line for it: its type and its fields where a test looks at them
(EnableContinuousUpdates and FramebufferUpdateRequest show "incremental x y
width height", SetDesktopSize "width height").
"""
import struct

# Fixed lengths after the type byte; the others are computed below.
FIXED = {0: 19, 3: 9, 4: 7, 5: 5, 150: 9}


def read_message(read):
    kind = read(1)[0]
    if kind in FIXED:
        body = read(FIXED[kind])
    elif kind == 2:
        head = read(3)
        body = head + read(4 * struct.unpack(">H", head[1:])[0])
    elif kind == 6:
        head = read(7)
        body = head + read(struct.unpack(">I", head[3:])[0])
    elif kind == 248:
        head = read(8)
        body = head + read(head[7])
    elif kind == 251:
        head = read(7)
        body = head + read(16 * head[5])
    else:
        raise ValueError("unknown client message %d" % kind)
    return kind, body


def describe(kind, body):
    if kind in (3, 150):
        return "%d %d %d %d %d %d" % ((kind, body[0]) + struct.unpack(">HHHH", body[1:9]))
    if kind == 4:
        return "4 %d 0x%x" % (body[0], struct.unpack(">I", body[3:7])[0])
    if kind == 5:
        return "5 %d %d %d" % ((body[0],) + struct.unpack(">HH", body[1:5]))
    if kind == 251:
        return "251 %d %d" % struct.unpack(">HH", body[1:5])
    return str(kind)
