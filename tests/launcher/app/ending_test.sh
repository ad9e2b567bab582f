#!/usr/bin/env bash
# How a signed-in launcher and its desktop end: a signal to end runs the
# shutdown that closing the window runs, a launcher killed outright takes
# its desktop with it, and a desktop that refuses the viewer is told in a
# box with the viewer's own words (tests/launcher/lib/signed_in.sh).
source "$SOURCE_DIR/tests/launcher/lib/signed_in.sh"

# descendants PID: the process's children and theirs.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
# running PID...: one of them runs (a zombie does not).
running() {
  local pid state
  for pid; do
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1) || continue
    [[ -n $state && $state != Z ]] && return 0
  done
  return 1
}
none_running() { ! running "$@"; }
on_failure() { pgrep -a -f "^$install/" || true; }

# Each signal, while the viewer shows the desktop: the launcher ends as
# after a close, and nothing it started runs on.
for signal in TERM INT HUP; do
  start_launcher
  connect
  mapfile -t started < <(descendants "$LAUNCHER_PID")
  kill -"$signal" "$LAUNCHER_PID"
  wait_for 15 launcher_ended || fail "the launcher still runs 15 s after SIG$signal"
  status=0
  wait "$LAUNCHER_PID" || status=$?
  [[ $status == 0 ]] || fail "the launcher ended with status $status after SIG$signal"
  wait_for 10 none_running "${started[@]}" ||
    fail "SIG$signal left $(ps -o pid=,args= -p "${started[*]// /,}")"
done

# Killed outright, the launcher runs no shutdown; its viewer ends all the same.
start_launcher
connect
kill -KILL "$LAUNCHER_PID"
wait "$LAUNCHER_PID" 2>/dev/null || true
wait_for 10 none_running "$PV_PID" ||
  fail "the viewer runs on after the launcher was killed"

start_launcher
# A viewer that the user closes has nothing to tell: the window is idle and
# takes the next sign-in at once.
connect
python3 "$XTOOL" close "$WID"
wait_for 10 viewer_gone || fail "the viewer did not close"
expect_state "$IDLE"
connect
has_caption "Connection failed" && fail "a box came after the viewer was closed"
click 255 307
wait_for 10 viewer_gone || fail "Disconnect left the viewer running"
expect_state "$IDLE"
has_caption "Connection failed" && fail "a box came after Disconnect"

# A desktop that the viewer cannot use, though the web proxy granted it:
# the box tells the viewer's reason, then the window is idle. The session's
# port names no WebSocket path of the web proxy's, which answers 404.
choose_session() {
  printf '{"/session/https/127.0.0.1/9997": {"status": 200, "body": "{\\"session\\": {\\"cookie\\": \\"%s\\", \\"port\\": %s}, \\"websock\\": true, \\"protocol\\": \\"vnc\\"}"}}' \
    "$1" "$2" >"$DEVSTACK_REPLIES"
}
refused="security handshake failed: Authentication failure"
while read -r cookie port reason; do
  choose_session "$cookie" "$port"
  sign_in "jo.user@example.com" "pass word"
  expect_box "Connection failed" "$reason"
  close_boxes
  expect_state "$IDLE"
done <<CASES
not-the-cookie $DEVSTACK_DESKTOP_PORT $refused
$DEVSTACK_DESKTOP_COOKIE 1 websocket dial wss://$BUILT_PROXY/desktop/https/127.0.0.1/5001: websocket handshake: The WebSocket handshake was declined by the remote peer (HTTP 404 Not Found)
CASES

# A signal while the box waits for the user ends the launcher all the same.
choose_session not-the-cookie "$DEVSTACK_DESKTOP_PORT"
sign_in "jo.user@example.com" "pass word"
expect_box "Connection failed" "$refused"
kill -TERM "$LAUNCHER_PID"
wait_for 15 launcher_ended || fail "the launcher still runs 15 s after SIGTERM with a box shown"
status=0
wait "$LAUNCHER_PID" || status=$?
[[ $status == 0 ]] || fail "the launcher ended with status $status after SIGTERM with a box shown"
echo "ending: signals end the launcher and its desktop, a kill ends the desktop; a refused viewer is told"
