#!/usr/bin/env bash
# Two large local copies over an uplink of 1 MB/s: the second comes while
# the first is still on its way, with input queued behind it. The session
# goes on, and the last copy reaches the server whole.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None -MaxCutText 33554432
mkdir "$T/cut"
spawn python3 "$SOURCE_DIR/tests/viewer/tools/rfb_relay.py" --rate 1000000 "$T/relay.port" \
  "$RFB_PORT" "$T/relay.log" "$T/cut"
wait_for 10 test -s "$T/relay.port" || fail "the relay did not start"

# copy N: a text of 20 MiB becomes the clipboard of $DISPLAY, as $T/copy.N.
copy() {
  head -c $((16 << 20)) /dev/urandom | base64 -w 76 >"$T/copy.$1"
  truncate -s $((20 << 20)) "$T/copy.$1"
  spawn xclip -quiet -selection clipboard -i "$T/copy.$1" 2>/dev/null
  wait_for 30 holds "$T/copy.$1" || fail "xclip did not take copy $1"
}
holds() { timeout 30 xclip -o -selection clipboard 2>/dev/null | cmp -s - "$1"; }
# nudge: a pointer motion, which the viewer queues and after which its loop
# reads the clipboard.
nudge() { xdotool mousemove --window "$WID" $((RANDOM % 100 + 10)) 20; }

start_panoview -clipboard-to-server "127.0.0.1:$(cat "$T/relay.port")"
wait_window Corvelline
copy 1
nudge
wait_for 60 test -e "$T/cut/1.begun" || fail "the first copy did not start on its way"
nudge
copy 2
nudge
nudge
# 40 MiB at 1 MB/s, and what the relay itself takes.
arrived_or_ended() { test -e "$T/cut/2" || ! kill -0 "$PV_PID" 2>/dev/null || has_box Error; }
wait_for 180 arrived_or_ended || fail "the second copy did not arrive"
[[ -z $(box_window Error) ]] || fail "the session ended with a box"
kill -0 "$PV_PID" 2>/dev/null || fail "the viewer ended: $(cat "$T/pv.err")"
cmp -s "$T/cut/1" "$T/copy.1" || fail "the first copy did not arrive whole"
cmp -s "$T/cut/2" "$T/copy.2" || fail "the last copy did not arrive whole"
python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "slow uplink clipboard: all passed"
