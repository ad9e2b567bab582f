#!/usr/bin/python3
"""Reads the running launcher's window and message boxes as a screen reader
does, through the accessibility bus (AT-SPI), so that tests of the real
program can check the texts it shows.

  a11y.py state    print "DESKTOP STATUS|PRINTER STATUS|BUTTON|enabled" (or
                   "disabled") of the launcher's window
  a11y.py wait STATE SECONDS
                   wait until the window shows STATE; on time-out print
                   what it shows and exit with status 1
  a11y.py user     print the text of the user ID field
  a11y.py boxes    print the text of each message box shown, one a line
                   (their captions are their X window titles)
  a11y.py ok SECONDS
                   press the OK button of every message box shown, then wait
                   until none is shown; on time-out exit with status 1

The launcher must run on the same session bus without NO_AT_BRIDGE.
Exits with status 1 when there is no launcher on the bus.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = "pellucardclient"
# Where the window places its two status texts, inside the window.
DESKTOP_STATUS_AT = (400, 195)
PRINTER_STATUS_AT = (400, 325)


def launcher():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == APP:
            return app
    sys.exit(1)


def descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def enabled(node):
    return node.get_state_set().contains(Atspi.StateType.SENSITIVE)


def main_window(app):
    for window in (app.get_child_at_index(i) for i in range(app.get_child_count())):
        if window is not None and window.get_role() == Atspi.Role.FRAME:
            return window
    sys.exit(1)


def state(app):
    window = main_window(app)
    origin = window.get_position(Atspi.CoordType.SCREEN)
    labels, button = {}, None
    for node in descendants(window):
        role = node.get_role()
        if role == Atspi.Role.LABEL:
            at = node.get_position(Atspi.CoordType.SCREEN)
            labels[(at.x - origin.x, at.y - origin.y)] = node.get_name()
        elif role == Atspi.Role.PUSH_BUTTON:
            button = node
    desktop = labels.get(DESKTOP_STATUS_AT, "?")
    printer = labels.get(PRINTER_STATUS_AT, "?")
    return f"{desktop}|{printer}|{button.get_name()}|{'enabled' if enabled(button) else 'disabled'}"


def user_field(app):
    for node in descendants(main_window(app)):
        if node.get_role() in (Atspi.Role.ENTRY, Atspi.Role.TEXT):
            return Atspi.Text.get_text(node, 0, -1)
    return "?"


def wait(app, expected, seconds):
    deadline = time.monotonic() + seconds
    while True:
        shown = state(app)
        if shown == expected:
            return
        if time.monotonic() > deadline:
            sys.exit(shown)
        time.sleep(0.1)


def boxes(app):
    for window in (app.get_child_at_index(i) for i in range(app.get_child_count())):
        if window is not None and window.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG):
            yield window


def box_text(box):
    texts = [n.get_name() for n in descendants(box) if n.get_role() == Atspi.Role.LABEL]
    return " ".join(t for t in texts if t)


def press_ok(box):
    for node in descendants(box):
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name().replace("_", "") == "OK":
            Atspi.Action.do_action(node, 0)
            return


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    app = launcher()
    if command == "state":
        print(state(app))
    elif command == "wait":
        wait(app, sys.argv[2], float(sys.argv[3]))
    elif command == "user":
        print(user_field(app))
    elif command == "boxes":
        for box in boxes(app):
            print(box_text(box))
    elif command == "ok":
        for box in list(boxes(app)):
            press_ok(box)
        deadline = time.monotonic() + float(sys.argv[2])
        while any(True for _ in boxes(app)):
            if time.monotonic() > deadline:
                sys.exit(1)
            time.sleep(0.1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
