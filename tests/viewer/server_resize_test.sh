#!/usr/bin/env bash
# Xvnc's desktop resized on the server (xrandr), smaller, larger again, then
# smaller again: the window keeps its size and shows the server's picture
# inside the desktop, black beyond it; continuous updates cover the desktop,
# no request reaches past it, and a desktop that grew is asked for whole.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 1024x768 -SecurityTypes None
on_xvnc xsetroot -solid '#a03020'
# A picture across the edge of the smaller desktop.
"$CONVERT" -size 400x300 plasma:fractal -seed 11 xwd:"$T/across.xwd"
on_xvnc spawn xwud -in "$T/across.xwd" -geometry +600+450
spawn python3 "$SOURCE_DIR/tests/viewer/tools/rfb_relay.py" "$T/relay.port" "$RFB_PORT" \
  "$T/sent.log"
wait_for 10 test -s "$T/relay.port" || fail "the relay did not start"

start_panoview -quality -1 -subsample -1 "127.0.0.1:$(cat "$T/relay.port")"
wait_window Corvelline
# Xvnc paints its cursor into the picture until this client moves the pointer.
xdotool mousemove --window "$WID" 10 10
wait_same_picture 20 0 0

last_area_is() { [[ $(grep '^150 ' "$T/sent.log" | tail -n1) == "150 1 0 0 $1 $2" ]]; }
for size in 800x600 1024x768 800x600; do
  w=${size%x*} h=${size#*x}
  from=$(($(wc -l <"$T/sent.log") + 1))
  on_xvnc xrandr -s "$size"
  wait_for 20 last_area_is "$w" "$h" || fail "$size: continuous updates cover $(grep '^150 ' "$T/sent.log" | tail -n1)"
  [[ $(window_size "$WID") == 1024x768 ]] || fail "$size: the window is $(window_size "$WID")"
  wait_same_picture 20 0 0
  # From where the viewer took the size on, nothing reaches past it.
  since=$(grep -n "^150 1 0 0 $w $h\$" "$T/sent.log" | tail -n1 | cut -d: -f1)
  bad=$(requests_within "$T/sent.log" "$w" "$h" "$since") || fail "$size: requests past the desktop: $bad"
  if ((w == 1024)); then
    tail -n "+$from" "$T/sent.log" | grep -x "3 0 0 0 $w $h" >/dev/null ||
      fail "$size: the grown desktop was not asked for whole"
  fi
done

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "server resize: all passed"
