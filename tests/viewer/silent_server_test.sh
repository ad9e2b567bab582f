#!/usr/bin/env bash
# A server that stops reading after the handshake, while the viewer has more
# to send than the socket holds: the window never waits on it. Pointer
# motion and keys go on being taken, a close ends the viewer at once, and
# after the quiet bound (30 s without the server taking anything) the
# session ends with its error box.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24

# send_queue PORT: the bytes the viewer's connection to PORT has not yet
# handed to the server.
send_queue() {
  ss -tnH state established "( dport = :$1 )" | awk '{print $2; exit}'
}

# writes_wait PORT: the viewer's socket holds more than the server's buffer
# takes, so a write to it waits.
writes_wait() {
  local queued
  queued=$(send_queue "$1")
  [[ -n $queued ]] && ((queued > 65536))
}

# start_stalled_viewer: a viewer whose writes wait on its server; then it
# is given pointer motion and keys.
start_stalled_viewer() {
  rm -f "$T/silent.port"
  spawn python3 "$SOURCE_DIR/tests/viewer/tools/silent_rfb_server.py" "$T/silent.port"
  wait_for 10 test -s "$T/silent.port" || fail "the scripted server did not start"
  local port
  port=$(cat "$T/silent.port")
  start_panoview "127.0.0.1:$port"
  wait_window Corvelline
  wait_for 30 writes_wait "$port" || fail "the viewer's writes never came to wait on the server"
  local moves=() i
  for ((i = 0; i < 200; i++)); do moves+=(mousemove --window "$WID" $((i * 3)) $((i * 2))); done
  xdotool "${moves[@]}" click 1 key a b c Return
}

# A close while the server reads nothing. The viewer must end at once (the
# whole close takes well under a second); the bound leaves room for a loaded
# machine and stays far below the quiet bound, whose box would hold it.
start_stalled_viewer
python3 "$XTOOL" close "$WID"
wait_exit 10
expect_status 0
[[ -z $(box_window Error) ]] || fail "a close showed a box"

# Left alone, the session ends after the quiet bound, with the box.
start_stalled_viewer
wait_for 120 has_box Error || fail "no error box after the server read nothing for long"
close_box "$(box_window Error)"
wait_exit 20
expect_status 0
echo "silent server: all passed"
