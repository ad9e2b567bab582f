#!/usr/bin/env bash
# Servers that keep their desktop's size, one refusing the viewer's size
# (Xvnc -AcceptSetDesktopSize=0) and one without desktop sizes (Xtightvnc):
# the window shrinks, then grows back, and then shows the whole desktop as
# the server does, the regained strips included.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
"$CONVERT" -size 500x400 plasma:fractal -seed 13 xwd:"$T/right.xwd"
"$CONVERT" -size 600x200 plasma:fractal -seed 17 xwd:"$T/bottom.xwd"

window_is() { [[ $(window_size "$WID") == "$1" ]]; }
# resize_to SIZE: the window takes that size.
resize_to() {
  xdotool windowsize "$WID" "${1%x*}" "${1#*x}"
  wait_for 10 window_is "$1" || fail "$server: window is $(window_size "$WID"), not $1"
}

for server in xvnc-refusing xtightvnc; do
  case $server in
    xvnc-refusing) start_xvnc 1024x768 -SecurityTypes None -AcceptSetDesktopSize=0 ;;
    xtightvnc) start_xtightvnc 1024x768 ;;
  esac
  # Pictures in the strips that the smaller window does not show.
  on_xvnc xsetroot -solid '#3060a0'
  on_xvnc spawn xwud -in "$T/right.xwd" -geometry +700+100
  on_xvnc spawn xwud -in "$T/bottom.xwd" -geometry +100+600
  start_panoview -debug -quality -1 -subsample -1 "127.0.0.1:$RFB_PORT"
  wait_window Corvelline
  xdotool mousemove --window "$WID" 10 10
  wait_same_picture 20 0 0
  resize_to 900x700
  resize_to 1024x768
  wait_same_picture 20 0 0
  if [[ $server == xvnc-refusing ]]; then
    grep -x 'Desktop size request refused: status 1 (prohibited)' "$T/pv.out" >/dev/null ||
      fail "$server: the refusal was not told: $(cat "$T/pv.out")"
  fi
  python3 "$XTOOL" close "$WID"
  wait_exit 20
  expect_status 0
done
echo "regained area: all passed"
