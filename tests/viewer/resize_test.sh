#!/usr/bin/env bash
# Resizing panoview's window asks Xvnc for that desktop size, and the picture
# then follows the server over the whole new size, the added area included.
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

# show_in_xvnc PICTURE +X+Y: a picture on the server's screen at that place.
show_in_xvnc() { on_xvnc spawn xwud -in "$1" -geometry "$2"; }
"$CONVERT" -size 240x200 plasma:fractal -seed 3 xwd:"$T/added.xwd"
"$CONVERT" -size 200x150 plasma:fractal -seed 5 xwd:"$T/regrown.xwd"

# Lossless, so that the pictures compare exactly.
start_panoview -quality -1 -subsample -1 "127.0.0.1:$RFB_PORT"
wait_window Corvelline
# Xvnc paints its cursor into the picture until this client moves the pointer.
xdotool mousemove --window "$WID" 10 10
xdotool windowsize "$WID" 900 700
expect_sizes 900x700
show_in_xvnc "$T/added.xwd" +640+480
wait_same_picture 20 0 0
xdotool windowsize "$WID" 500 400
expect_sizes 500x400
wait_same_picture 20 0 0
xdotool windowsize "$WID" 800 600
expect_sizes 800x600
show_in_xvnc "$T/regrown.xwd" +550+420
wait_same_picture 20 0 0

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "resize: all passed"
