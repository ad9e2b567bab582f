#!/usr/bin/env bash
# A drag that leaves the window past any of its four edges sends the server
# only positions on its desktop, the last one on the edge that it crossed.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None
start_relay
start_panoview "127.0.0.1:$RELAY_PORT"
wait_window Corvelline

# Room on every side of the window for the pointer to go past its edges.
xdotool windowmove "$WID" 300 300
window_moved() { xwininfo -id "$WID" | grep -q 'Absolute upper-left X:  *300$'; }
wait_for 10 window_moved || fail "the window did not move"

pointer_lines_after() { tail -n +$(($1 + 1)) "$T/sent.log" | grep '^5 ' || true; }
# last_sent_is LINE "MASK X Y": since LINE, the last pointer event sent is that.
last_sent_is() { [[ $(pointer_lines_after "$1" | tail -n1) == "5 $2" ]]; }
# Where the drag goes on the screen, and where on the desktop that is.
drags=(
  '250 500|0 200'
  '1000 500|639 200'
  '600 250|300 0'
  '600 850|300 479'
)
for row in "${drags[@]}"; do
  IFS='|' read -r target want <<<"$row"
  mark=$(wc -l <"$T/sent.log")
  # The press once the viewer has the pointer in its window.
  xdotool mousemove 600 500
  wait_for 20 last_sent_is "$mark" "0 300 200" || fail "the pointer did not come back"
  xdotool mousedown 1 mousemove $target
  wait_for 20 last_sent_is "$mark" "1 $want" ||
    fail "drag to $target did not end at $want: $(pointer_lines_after "$mark")"
  pointer_lines_after "$mark" | awk '$3 > 639 || $4 > 479 {bad = 1} END {exit bad}' ||
    fail "drag to $target sent positions off the desktop: $(pointer_lines_after "$mark")"
  # SDL may miss a release outside its window; the next press starts afresh.
  xdotool mouseup 1
done

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "pointer edges: all passed"
