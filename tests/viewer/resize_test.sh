#!/usr/bin/env bash
# Resizing panoview's window asks Xvnc for that desktop size.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None -AcceptSetDesktopSize=1

xvnc_size() { on_xvnc xdpyinfo | awk '/dimensions:/ {print $2}'; }
window_is() { [[ $(window_size "$WID") == "$1" ]]; }
xvnc_is() { [[ $(xvnc_size) == "$1" ]]; }
# expect_sizes SIZE: the window and Xvnc's screen both come to that size.
expect_sizes() {
  wait_for 10 window_is "$1" || fail "window is $(window_size "$WID"), not $1"
  wait_for 10 xvnc_is "$1" || fail "Xvnc is $(xvnc_size), not $1"
}

start_panoview "127.0.0.1:$RFB_PORT"
wait_window Corvelline
xdotool windowsize "$WID" 900 700
expect_sizes 900x700
xdotool windowsize "$WID" 500 400
expect_sizes 500x400

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "resize: all passed"
