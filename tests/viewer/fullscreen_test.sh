#!/usr/bin/env bash
# Full screen under a window manager: -fullscreen opens the window over the
# whole display, Alt+Return leaves it and comes back.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
spawn openbox --sm-disable 2>/dev/null
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep window >/dev/null; }
wait_for 10 wm_running || fail "no openbox"
start_xvnc 640x480 -SecurityTypes None

window_is() { [[ $(window_size "$WID") == "$1" ]]; }

start_panoview -fullscreen "127.0.0.1:$RFB_PORT"
wait_window Corvelline
wait_for 10 window_is 1280x1024 || fail "not full screen: $(window_size "$WID")"

xdotool windowactivate --sync "$WID" key alt+Return
wait_for 10 window_is 640x480 || fail "Alt+Return kept full screen: $(window_size "$WID")"
xdotool windowactivate --sync "$WID" key alt+Return
wait_for 10 window_is 1280x1024 || fail "Alt+Return did not return: $(window_size "$WID")"

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "fullscreen: all passed"
