#!/usr/bin/env bash
# Updates that come while panoview opens its window in full screen: however
# close together, the picture ends as the last one. A scripted server sends
# a red left half, then, a while later, a green whole screen with a cursor
# shape; the window's thread sets the shape only after drawing everything
# that came before it.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1024x768x24

tight_fill() { printf '%04x%04x%04x%04x0000000780%s' "$@"; }
red_half="00000001$(tight_fill 0 0 160 200 ff0000)"
# The shape: a black row over a white one, 8 pixels wide, hot spot (1, 1).
shape="0001000100080002ffffff11$(printf '00000000%.0s' {1..8})$(printf 'ffffff00%.0s' {1..8})ffff"
green_whole="00000002$(tight_fill 0 0 320 200 00ff00)$shape"
printf 'hot 1,1\n########\n........\n' >"$T/shape"
"$CONVERT" -size 320x200 xc:'#00ff00' "$T/green.png"

shape_shown() { python3 "$XTOOL" cursor | cmp -s - "$T/shape"; }

for delay in 0 3 10 30 100 300; do
  rm -f "$T/fake.port"
  spawn python3 "$SOURCE_DIR/tests/viewer/tools/fake_rfb_server.py" "$T/fake.port" \
    "$red_half" "$delay" "$green_whole"
  wait_for 10 test -s "$T/fake.port" || fail "the scripted server did not start"
  start_panoview -fullscreen "127.0.0.1:$(cat "$T/fake.port")"
  wait_window Corvelline
  xdotool mousemove --window "$WID" 200 100
  wait_for 10 shape_shown || fail "$delay ms: the second update's cursor shape is not shown"
  # The desktop's corner of the full-screen window.
  xwd -silent -id "$WID" | "$CONVERT" xwd:- -crop 320x200+0+0 +repage "$T/desktop.png"
  apart=$(pixels_apart "$T/desktop.png" "$T/green.png" 0)
  ((apart == 0)) || fail "$delay ms: $apart pixels are not the last update's green"
  python3 "$XTOOL" close "$WID"
  wait_exit 20
  expect_status 0
done
echo "first updates: all passed"
