#!/usr/bin/python3
"""A clipboard owner on $DISPLAY that serves its text in one of the awkward
ways that real applications have, for the viewer's tests.

  clipboard_owner.py NOTES MODE [ARG]

  trickle         answers in parts (INCR), one byte every half second, and
                  never ends the text
  silent          never answers
  stall TEXT      at the first request stops itself (SIGSTOP); once continued
                  it answers with TEXT, and so every later request
  appended SIZE   answers with SIZE bytes, put in the requestor's property by
                  appends

NOTES gets a line "owner" once the clipboard is held, then "asked" for each
request. The owner ends when another client takes the clipboard.
"""
import ctypes
import os
import select
import signal
import sys
import time

from Xlib import X, display
from Xlib.protocol import event

PART_PAUSE = 0.5
APPEND_PIECE = 15 << 20  # within the X server's largest (big) request


# The X library's XChangeProperty, which sends big requests: through this
# module's requests of at most 256 KiB, every append copying the whole
# property made the X server take minutes over 100 MiB.
def append_property(window, prop, utf8, size):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 3 + [
        ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x11.XOpenDisplay(None)
    piece = b"x" * APPEND_PIECE
    mode = X.PropModeReplace
    for start in range(0, size, APPEND_PIECE):
        n = min(APPEND_PIECE, size - start)
        x11.XChangeProperty(d, window, prop, utf8, 8, mode, piece, n)
        mode = X.PropModeAppend
    x11.XSync(d, 0)
    x11.XCloseDisplay(d)


def note(line):
    with open(sys.argv[1], "a") as notes:
        notes.write(line + "\n")


class Owner:
    def __init__(self, mode, arg):
        self.mode, self.arg = mode, arg
        self.d = display.Display()
        # A requestor may be gone before its answer: that fails the answer only.
        self.d.set_error_handler(lambda *args: None)
        self.clipboard = self.d.intern_atom("CLIPBOARD")
        self.utf8 = self.d.intern_atom("UTF8_STRING")
        self.incr = self.d.intern_atom("INCR")
        self.window = self.d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.stalled = False
        self.trickling = None  # (requestor, property) of the text in parts
        self.next_part_at = 0

    def run(self):
        self.window.set_selection_owner(self.clipboard, X.CurrentTime)
        if self.d.get_selection_owner(self.clipboard) != self.window:
            sys.exit("the clipboard was not taken")
        note("owner")
        while True:
            if not self.d.pending_events():
                select.select([self.d], [], [], PART_PAUSE)
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type == X.SelectionClear:
                    return
                if e.type == X.SelectionRequest:
                    note("asked")
                    self.answer(e)
            if self.trickling:
                self.next_part()
            self.d.flush()

    def answer(self, e):
        if e.target != self.utf8:
            return self.notify(e, X.NONE)
        if self.mode == "silent":
            return
        if self.mode == "trickle":
            e.requestor.change_property(e.property, self.incr, 32, [1 << 20])
            self.trickling = (e.requestor, e.property)
            return self.notify(e, e.property)
        if self.mode == "stall" and not self.stalled:
            self.stalled = True
            self.d.flush()
            os.kill(os.getpid(), signal.SIGSTOP)
        if self.mode == "appended":
            append_property(e.requestor.id, e.property, self.utf8, int(self.arg))
        else:
            e.requestor.change_property(e.property, self.utf8, 8, self.arg.encode())
        self.notify(e, e.property)

    # The next part, once the requestor has taken the one before (deleted the
    # property) and a pause has passed; whether it has is asked at each pause.
    def next_part(self):
        requestor, prop = self.trickling
        if time.monotonic() < self.next_part_at:
            return
        self.next_part_at = time.monotonic() + PART_PAUSE
        try:
            if requestor.get_full_property(prop, X.AnyPropertyType) is not None:
                return
            requestor.change_property(prop, self.utf8, 8, b"x")
        except Exception:  # the requestor has gone
            self.trickling = None

    def notify(self, e, prop):
        answer = event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                       target=e.target, property=prop)
        e.requestor.send_event(answer)
        self.d.flush()


if __name__ == "__main__":
    Owner(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "").run()
