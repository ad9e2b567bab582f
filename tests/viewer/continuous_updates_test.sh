#!/usr/bin/env bash
# Against Xvnc, which confirms continuous updates, panoview enables them for
# the whole framebuffer and asks for no more updates after its first request;
# the picture still follows the server's changes.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None
on_xvnc xsetroot -solid '#204060'
spawn python3 "$SOURCE_DIR/tests/viewer/tools/rfb_relay.py" "$T/relay.port" "$RFB_PORT" \
  "$T/sent.log"
wait_for 10 test -s "$T/relay.port" || fail "the relay did not start"

start_panoview -quality -1 -subsample -1 "127.0.0.1:$(cat "$T/relay.port")"
wait_window Corvelline
wait_for 10 grep -qx '150 1 0 0 640 480' "$T/sent.log" || fail "continuous updates not enabled"
wait_same_picture 20 0 0
on_xvnc xsetroot -solid '#a04020'
wait_same_picture 20 0 0

kill -0 "$PV_PID" 2>/dev/null || fail "panoview ended: $(cat "$T/pv.err")"
[[ $(grep -c '^3 ' "$T/sent.log") == 1 ]] || fail "requests beside the first: $(grep '^3 ' "$T/sent.log")"
python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "continuous updates: all passed"
