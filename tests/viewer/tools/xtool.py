#!/usr/bin/env python3
"""Small X11 requests for the viewer's tests, made through Xlib with ctypes.

  xtool.py close WINDOW_ID   ask a window to close, as a window manager does
                             (WM_DELETE_WINDOW)
  xtool.py cursor            print the display's current cursor shape: a line
                             "hot X,Y", then one line per row, '#' for dark,
                             '.' for light and ' ' for transparent pixels,
                             without empty rows or columns around the shape
  xtool.py keys              print the key codes held down now, one a line
  xtool.py burst TEXT        type TEXT's characters on the keys of the current
                             map, Shift where one needs it, in one flush of
                             XTEST requests
  xtool.py vanish            ask the clipboard's owner for its text into a
                             window that is gone before the owner answers
The display is $DISPLAY.
"""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [
    ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeycodeToKeysym.restype = ctypes.c_ulong
x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def open_display():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open display")
    return display


def close(window):
    display = open_display()
    event = XEvent()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def cursor():
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = open_display()
    image = xfixes.XFixesGetCursorImage(display).contents
    rows = []
    for j in range(image.height):
        row = ""
        for k in range(image.width):
            argb = image.pixels[j * image.width + k] & 0xFFFFFFFF
            alpha = argb >> 24
            level = ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)
            row += " " if alpha < 128 else "#" if level < 3 * 64 else "."
        rows.append(row)
    top = next((j for j, r in enumerate(rows) if r.strip()), 0)
    bottom = max((j for j, r in enumerate(rows) if r.strip()), default=-1)
    shape = rows[top:bottom + 1]
    left = min((len(r) - len(r.lstrip()) for r in shape if r.strip()), default=0)
    print(f"hot {image.xhot - left},{image.yhot - top}")
    for r in shape:
        print(r[left:].rstrip())
    x11.XCloseDisplay(display)


def keys():
    display = open_display()
    bits = (ctypes.c_char * 32)()
    x11.XQueryKeymap(display, bits)
    for code in range(256):
        if bits.raw[code // 8] >> (code % 8) & 1:
            print(code)
    x11.XCloseDisplay(display)


def burst(text):
    xtst = ctypes.CDLL("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = open_display()
    shift = x11.XKeysymToKeycode(display, 0xFFE1)  # Shift_L
    events = []
    for char in text:
        code = x11.XKeysymToKeycode(display, ord(char))
        if not code:
            sys.exit("no key types %r" % char)
        shifted = x11.XKeycodeToKeysym(display, code, 0) != ord(char)
        keys = [shift, code] if shifted else [code]
        events += [(k, True) for k in keys] + [(k, False) for k in reversed(keys)]
    for code, down in events:
        xtst.XTestFakeKeyEvent(display, code, down, 0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def vanish():
    display = open_display()
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    atom = lambda name: x11.XInternAtom(display, name, 0)
    # Both requests go in one flush: the window is gone before the owner
    # can answer.
    x11.XConvertSelection(display, atom(b"CLIPBOARD"), atom(b"UTF8_STRING"), atom(b"XTOOL_SELECTION"),
                          window, 0)
    x11.XDestroyWindow(display, window)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    if sys.argv[1:2] == ["close"]:
        close(int(sys.argv[2], 0))
    elif sys.argv[1:2] == ["cursor"]:
        cursor()
    elif sys.argv[1:2] == ["keys"]:
        keys()
    elif sys.argv[1:2] == ["burst"]:
        burst(sys.argv[2])
    elif sys.argv[1:2] == ["vanish"]:
        vanish()
    else:
        sys.exit(__doc__)
