#!/usr/bin/env bash
# panoview against TigerVNC's Xvnc on loopback: the window opens at the
# desktop's size with the brand's title and closes with status 0; failed
# start-ups end with status 2 and their reason on the error stream.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24

# expect_window TITLE SIZE ARGS...: the viewer opens that window, and closing
# it ends the viewer with status 0.
expect_window() {
  local title=$1 size=$2
  shift 2
  start_panoview "$@"
  wait_window "$title"
  [[ $(window_size "$WID") == "$size" ]] || fail "window is $(window_size "$WID"), not $size"
  python3 "$XTOOL" close "$WID"
  wait_exit 10
  ((PV_STATUS == 0)) || fail "closing the window gave status $PV_STATUS: $(cat "$T/pv.err")"
}

# Security None.
start_xvnc 800x600 -SecurityTypes None
expect_window Corvelline 800x600 "127.0.0.1:$RFB_PORT"
expect_window Vask 800x600 -brand vask "127.0.0.1:$RFB_PORT"
expect_window Corvelline 800x600 -brand Vask "127.0.0.1:$RFB_PORT"

# VNC authentication with a password file made by vncpasswd.
echo secret12 | vncpasswd -f >"$T/passwd"
chmod 600 "$T/passwd"
start_xvnc 640x480 -SecurityTypes VncAuth -PasswordFile "$T/passwd"
expect_window Corvelline 640x480 "127.0.0.1:$RFB_PORT" secret12

start_panoview "127.0.0.1:$RFB_PORT" wrong
wait_exit 10
((PV_STATUS == 2)) || fail "a wrong password gave status $PV_STATUS"
grep -q "Authentication failure" "$T/pv.err" || fail "no reason on stderr: $(cat "$T/pv.err")"

# A TCP connection that fails: status 2; with -debug an error box first.
closed=$(free_port)
start_panoview "127.0.0.1:$closed"
wait_exit 10
((PV_STATUS == 2)) && [[ -s $T/pv.err ]] || fail "refused connection: status $PV_STATUS"

start_panoview -debug "127.0.0.1:$closed"
wait_for 10 has_box Error || fail "no error box with -debug"
grep -q . "$T/pv.err" && fail "the error was printed before the box was closed"
close_box "$(box_window Error)"
wait_exit 10
((PV_STATUS == 2)) || fail "-debug after the box: status $PV_STATUS"
[[ -s $T/pv.err ]] || fail "-debug: nothing on stderr"

# A WebSocket scheme in capitals is taken for a TCP address, which fails.
start_panoview "WS://127.0.0.1:$RFB_PORT"
wait_exit 10
((PV_STATUS == 2)) || fail "WS:// gave status $PV_STATUS"

# A bad command line: the parser's message, status 2.
start_panoview -nope
wait_exit 10
((PV_STATUS == 2)) && grep -q "flag provided but not defined: -nope" "$T/pv.err" ||
  fail "bad option: status $PV_STATUS"
echo "startup: all passed"
