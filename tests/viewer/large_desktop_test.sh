#!/usr/bin/env bash
# A desktop larger than the screen: the window opens within the screen, with
# or without a window manager, and the screen shows the desktop from its top
# left corner. A server that takes desktop sizes is asked for the window's,
# and the window keeps its size. Cases: Xvnc at 1920x1600 on a 1280x1024
# screen, bare and under openbox, and x11vnc's -ncache desktop (1024x9216
# announced for a 1024x768 screen).
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
SCREEN_W=1280 SCREEN_H=1024

# A picture that tells the desktop's corner from any other place.
"$CONVERT" -size 700x500 gradient:navy-orange -fill white -draw 'rectangle 20,20 160,90' \
  -fill '#20a040' -draw 'circle 400,300 460,340' xwd:"$T/corner.xwd"

# wait_until SECONDS CMD...: as wait_for, for a check that takes a while
# itself: bounded by the clock, not by the number of tries.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.5
  done
}

# inside WID: prints the window's inside on the screen: X Y WIDTH HEIGHT.
inside() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# root_size DISPLAY: prints WIDTHxHEIGHT of that X screen.
root_size() { xdpyinfo -display "$1" | awk '/dimensions:/ {print $2}'; }
root_is() { [[ $(root_size "$1") == "$2" ]]; }

# screen_shows_corner SERVER_DISPLAY X Y W H: the local screen at X,Y shows
# the server screen's top left W x H.
screen_shows_corner() {
  local server=$1 x=$2 y=$3 w=$4 h=$5
  xwd -silent -root | "$CONVERT" xwd:- -crop "${w}x${h}+$x+$y" +repage "$T/local.png"
  DISPLAY=$server xwd -silent -root | "$CONVERT" xwd:- -crop "${w}x${h}+0+0" +repage "$T/server.png"
  local apart
  apart=$(pixels_apart "$T/local.png" "$T/server.png" 0)
  ((apart == 0))
}

# check_window CASE SERVER_DISPLAY PORT RESIZES: a viewer of that server
# opens on the screen and shows the desktop's corner; with RESIZES the
# server takes the window's size, and the window keeps it.
check_window() {
  local name=$1 server=$2 port=$3 resizes=$4 x y w h
  DISPLAY=$server spawn xwud -in "$T/corner.xwd" -geometry +0+0
  start_panoview -quality -1 -subsample -1 "127.0.0.1:$port"
  wait_window Corvelline
  read -r x y w h < <(inside "$WID")
  ((x >= 0 && y >= 0 && x + w <= SCREEN_W && y + h <= SCREEN_H)) ||
    fail "$name: the window's inside ${w}x$h+$x+$y is not on the screen"
  # Xvnc paints its cursor into the picture until this client moves it.
  xdotool mousemove --window "$WID" 500 400
  if [[ $resizes == yes ]]; then
    wait_for 20 root_is "$server" "${w}x$h" ||
      fail "$name: the server's desktop is $(root_size "$server"), not the window's ${w}x$h"
  fi
  wait_until 30 screen_shows_corner "$server" "$x" "$y" 400 300 ||
    fail "$name: the screen does not show the desktop's corner at the window"
  [[ $(window_size "$WID") == "${w}x$h" ]] || fail "$name: the window became $(window_size "$WID")"
  # x11vnc's pixel cache soon sends CopyRect, which the viewer does not take:
  # its box may be up, which the close does not wait for.
  python3 "$XTOOL" close "$WID"
  wait_exit 20
  expect_status 0
}

start_xvfb 1280x1024x24
start_xvnc 1920x1600 -SecurityTypes None
check_window "Xvnc" "$XVNC_DISPLAY" "$RFB_PORT" yes

# x11vnc serves a screen of its own: the viewer's display stays as it is.
viewer_display=$DISPLAY
start_xvfb 1024x768x24
x11vnc_display=$DISPLAY
export DISPLAY=$viewer_display
x11vnc_port=$(free_port)
spawn x11vnc -display "$x11vnc_display" -rfbport "$x11vnc_port" -localhost -nopw -forever -shared \
  -ncache -quiet -o "$T/x11vnc.log"
wait_port "$x11vnc_port"
check_window "x11vnc -ncache" "$x11vnc_display" "$x11vnc_port" no

spawn openbox --sm-disable 2>/dev/null
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep window >/dev/null; }
wait_for 10 wm_running || fail "no openbox"
start_xvnc 1920x1600 -SecurityTypes None  # the first took the window's size
check_window "Xvnc under openbox" "$XVNC_DISPLAY" "$RFB_PORT" yes
echo "large desktop: all passed"
