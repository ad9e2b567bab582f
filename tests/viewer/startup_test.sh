#!/usr/bin/env bash
# panoview against TigerVNC's Xvnc on loopback: the window opens at the
# desktop's size with the brand's title and closes with status 0; a wrong
# password ends with status 2 and the server's reason on the error stream.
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
  wait_exit 20
  expect_status 0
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
wait_exit 20
expect_status 2
grep -q "Authentication failure" "$T/pv.err" || fail "no reason on stderr: $(cat "$T/pv.err")"

echo "startup: all passed"
