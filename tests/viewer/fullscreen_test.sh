#!/usr/bin/env bash
# Full screen under a window manager: -fullscreen opens the window over the
# whole display, Alt+Return leaves it and comes back. Where no window manager
# runs, the same: the server takes the window's size, and the screen shows
# the server's picture.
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

start_xvfb 1024x768x24
start_xvnc 640x480 -SecurityTypes None
on_xvnc xsetroot -solid '#306030'
"$CONVERT" -size 300x200 plasma:fractal -seed 19 xwd:"$T/picture.xwd"
on_xvnc spawn xwud -in "$T/picture.xwd" -geometry +450+300
xvnc_is() { [[ $(on_xvnc xdpyinfo | awk '/dimensions:/ {print $2}') == "$1" ]]; }
at_origin() { xwininfo -id "$WID" | grep -- '-geometry [0-9x]*+0+0$' >/dev/null; }

start_panoview -fullscreen -quality -1 -subsample -1 "127.0.0.1:$RFB_PORT"
wait_window Corvelline
wait_for 10 window_is 1024x768 || fail "no window manager: not full screen: $(window_size "$WID")"
wait_for 10 at_origin || fail "no window manager: the window is not at the origin"
wait_for 10 xvnc_is 1024x768 || fail "no window manager: Xvnc did not take the screen's size"
xdotool mousemove --window "$WID" 10 10
wait_same_picture 20 0 0
# No window manager: the keyboard's focus follows the pointer.
xdotool key alt+Return
wait_for 10 window_is 640x480 || fail "no window manager: Alt+Return kept full screen"
wait_for 10 xvnc_is 640x480 || fail "no window manager: Xvnc did not follow the window back"

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "fullscreen: all passed"
