#!/usr/bin/env bash
# The clipboard moves each text once, with both options set: the server's
# text put on the local clipboard is not sent back, and the server's copy
# keeps its owner; a requestor that is gone before the viewer answers does
# not end it; local texts go to the server with LF line ends, large ones
# (read in parts) whole, and stay on the local clipboard. A relay logs the
# client's messages.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None -MaxCutText 16777216
on_xvnc spawn vncconfig -nowin
mkdir "$T/cut"
spawn python3 "$SOURCE_DIR/tests/viewer/tools/rfb_relay.py" "$T/relay.port" "$RFB_PORT" \
  "$T/relay.log" "$T/cut"
wait_for 10 test -s "$T/relay.port" || fail "the relay did not start"

# offer FILE: the bytes of FILE become the clipboard of $DISPLAY, served by a
# tracked xclip; sets OFFERED to its process.
offer() {
  spawn xclip -quiet -selection clipboard -i "$1" 2>/dev/null
  OFFERED=$!
  wait_for 30 holds "$1" || fail "xclip did not take the clipboard"
}
# holds FILE: the clipboard of $DISPLAY holds exactly the bytes of FILE.
holds() { timeout 30 xclip -o -selection clipboard 2>/dev/null | cmp -s - "$1"; }
server_holds() { DISPLAY=$XVNC_DISPLAY holds "$1"; }
logged() { grep -cE "^$1( |\$)" "$T/relay.log" || true; }
# logged_more TYPE N: more than N messages of TYPE are logged.
logged_more() { (($(logged "$1") > $2)); }
# pass: the viewer has handled a pointer motion sent now, so its loop has
# polled the clipboard after everything before it. Each goes elsewhere.
PASSES=0
pass() {
  local before
  before=$(logged 5)
  PASSES=$((PASSES + 1))
  xdotool mousemove --window "$WID" $((10 + PASSES % 2 * 50)) 20
  wait_for 20 logged_more 5 "$before" || fail "no pointer motion reached the server"
}

start_panoview -debug -clipboard-to-server -clipboard-from-server \
  "127.0.0.1:$(cat "$T/relay.port")"
wait_window Corvelline

# The server's text, and what of it the standard cut text carries.
while IFS='|' read -r copied arrives; do
  printf '%s' "$copied" >"$T/copied"
  printf '%s' "$arrives" >"$T/arrives"
  DISPLAY=$XVNC_DISPLAY offer "$T/copied"
  wait_for 20 holds "$T/arrives" || fail "'$copied' not on the local clipboard"
  pass
  pass
  (($(logged 6) == 0)) || fail "'$copied' was sent back to the server"
  kill -0 "$OFFERED" 2>/dev/null || fail "the server's copy of '$copied' lost its owner"
  server_holds "$T/copied" || fail "the server's clipboard no longer holds '$copied'"
done <<'EOF'
from the server é|from the server é
price 5 €, При|price 5 ?, ???
EOF

# The viewer holds the local clipboard now; its answer to a requestor that
# has gone fails in the X server.
python3 "$XTOOL" vanish
failed_or_ended() { grep '^X error' "$T/pv.out" || ! kill -0 "$PV_PID"; }
wait_for 20 failed_or_ended || fail "the viewer's answer did not fail"
kill -0 "$PV_PID" 2>/dev/null || fail "an X error ended the viewer"
pass

printf 'one\r\ntwo\rthree\n' >"$T/copied"
printf 'one\ntwo\nthree\n' >"$T/arrives"
offer "$T/copied"
pass
wait_for 20 logged_more 6 0 || fail "the local text was not sent"
cmp "$T/cut/1" "$T/arrives" || fail "the line ends did not go to the server as LF"

for size in 1048576 4194304; do
  sent=$(logged 6)
  head -c $((size * 3 / 4)) /dev/urandom | base64 -w 76 >"$T/copied"
  offer "$T/copied"
  pass
  wait_for 60 server_holds "$T/copied" || fail "$size bytes did not reach the server whole"
  holds "$T/copied" || fail "$size bytes did not stay on the local clipboard"
  pass
  (($(logged 6) == sent + 1)) || fail "$size bytes went $(($(logged 6) - sent)) times"
done

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "clipboard once: all passed"
