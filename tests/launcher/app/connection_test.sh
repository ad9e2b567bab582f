#!/usr/bin/env bash
# A user signs in and works: the real launcher against the stand-in service
# and its real desktop (tests/launcher/lib/signed_in.sh).
source "$SOURCE_DIR/tests/launcher/lib/signed_in.sh"

start_launcher

# Signed in, the viewer runs with the session's picture settings and shows
# the desktop through the web proxy's WebSocket path.
connect
mapfile -d '' viewer_args <"/proc/$PV_PID/cmdline"
expected=("$install/panoview/panoview" -clipboard-to-server -clipboard-from-server
  -compression 6 -quality 80 -subsample 1
  "wss://$BUILT_PROXY/desktop/https/127.0.0.1/$((DEVSTACK_DESKTOP_PORT + 5000))")
[[ ${viewer_args[*]} == "${expected[*]}" ]] || fail "the viewer runs as: ${viewer_args[*]}"
[[ $(readlink "/proc/$PV_PID/cwd") == "$install/panoview" ]] || fail "the viewer runs elsewhere"
grep -qzx "PANOVIEW_PASSWORD=$DEVSTACK_DESKTOP_COOKIE" "/proc/$PV_PID/environ" ||
  fail "the viewer has not got the session's cookie"
[[ $(window_size "$WID") == 1024x768 ]] || fail "the viewer's window is $(window_size "$WID")"
wait_same_picture 20 5% 500
grep -q '"body": "u=jo.user%40example.com&p=pass%20word&s=' "$DEVSTACK_REQUESTS" ||
  fail "the broker did not get the typed user ID and password"
grep -q '"path": "/session/https/127.0.0.1/9997"' "$DEVSTACK_REQUESTS" || fail "no session request"

# Disconnect kills the viewer; the window is idle again.
click 255 307
wait_for 10 viewer_gone || fail "Disconnect left the viewer running"
expect_state "$IDLE"

# Closing the viewer does the same.
connect
python3 "$XTOOL" close "$WID"
wait_for 10 viewer_gone || fail "the viewer did not close"
expect_state "$IDLE"

# A wrong password: the broker's 403, shown before the window is reset.
printf '{"/session/start/": {"status": 403}}' >"$DEVSTACK_REPLIES"
sign_in "jo.user@example.com" "wrong"
expect_box "Login failed" "User name or password incorrect"
shows "$IDLE" && fail "the window was reset before the box was closed"
close_boxes
expect_state "$IDLE"

# A session request that fails with the web proxy's own text: the window is
# already reset behind the box.
printf '{"/session/https/127.0.0.1/9997": {"status": 200, "body": "{\\"err\\": \\"No desktop is free\\"}"}}' \
  >"$DEVSTACK_REPLIES"
sign_in "jo.user@example.com" "pass word"
expect_box "Connection failed" "No desktop is free"
expect_state "$IDLE"
close_boxes
viewer_gone || fail "a viewer started for a failed session"

# Replies nested far deeper than any reader that recurses survives, well
# within the longest response: a clear failure, and the launcher lives on.
nested=$(printf '%*s' 100000 '' | tr ' ' '[')$(printf '%*s' 100000 '' | tr ' ' ']')
printf '{"/session/start/": {"status": 200, "body": "{\\"host\\": %s, \\"port\\": 22}"}}' \
  "$nested" >"$DEVSTACK_REPLIES"
sign_in "jo.user@example.com" "pass word"
expect_box "Login failed" "The session broker's reply names no valid host"
close_boxes
expect_state "$IDLE"
printf '{"/session/https/127.0.0.1/9997": {"status": 200, "body": "{\\"session\\": %s}"}}' \
  "$nested" >"$DEVSTACK_REPLIES"
sign_in "jo.user@example.com" "pass word"
expect_box "Connection failed" "The web proxy's reply does not describe a desktop session"
close_boxes
expect_state "$IDLE"
kill -0 "$LAUNCHER_PID" || fail "a nested reply ended the launcher"

echo '{}' >"$DEVSTACK_REPLIES"
stop_launcher

# Double clicks where one click is meant, with a double-click time of 1 s:
# one click's action, and no second sign-in reaches the broker.
double_click_time 1000
# The button ignores clicks for the double-click time after its meaning
# changes: a time of the behaviour under test, not a guess at speed. The
# change came before the window was seen to show it, and the time is waited
# out from then.
wait_out_double_click() {
  local left=$((STATE_SEEN + 1000000 - ${EPOCHREALTIME/[.,]/})) fraction
  ((left > 0)) || return 0
  printf -v fraction '%06d' $((left % 1000000))
  sleep "$((left / 1000000)).$fraction"
}
double_click() { xdotool mousemove --window "$LAUNCHER" 255 307 click --repeat 2 --delay "$1" 1; }
sign_ins() { grep -c '"path": "/session/start/"' "$DEVSTACK_REQUESTS"; }
# The second click is in the X queue before the state is read; the window
# handles its events in order, so after the double-click time it has been
# taken too.
clicks_handled() { wait_out_double_click; }
start_launcher
for delay in 100 400; do
  : >"$DEVSTACK_REQUESTS"
  connect
  wait_out_double_click
  double_click "$delay"
  wait_for 10 viewer_gone || fail "a double click on Disconnect ($delay ms) left the viewer running"
  expect_state "$IDLE"
  clicks_handled
  shows "$IDLE" || fail "a double click on Disconnect ($delay ms) ended at $(/usr/bin/python3 "$A11Y" state)"
  [[ $(sign_ins) == 1 ]] || fail "a double click on Disconnect ($delay ms) signed in again"
  viewer_gone || fail "a double click on Disconnect ($delay ms) started the viewer again"

  : >"$DEVSTACK_REQUESTS"
  fill_in "jo.user@example.com" "pass word"
  wait_out_double_click
  double_click "$delay"
  expect_state "Connected|Not Connected|Disconnect|enabled"
  clicks_handled
  shows "Connected|Not Connected|Disconnect|enabled" ||
    fail "a double click on Connect ($delay ms) ended at $(/usr/bin/python3 "$A11Y" state)"
  [[ $(sign_ins) == 1 ]] || fail "a double click on Connect ($delay ms) signed in $(sign_ins) times"
  wait_for 20 viewer_pid || fail "a double click on Connect ($delay ms) left no viewer"
  wait_out_double_click
  click 255 307
  wait_for 10 viewer_gone || fail "Disconnect left the viewer running"
  expect_state "$IDLE"
  wait_out_double_click
done
stop_launcher
double_click_time 0

# A machine without a readable machine ID signs in nowhere.
: >"$DEVSTACK_REQUESTS"
PELLUCARD_MACHINE_ID_FILES=$T/no-machine-id start_launcher
sign_in "jo.user@example.com" "pass word"
expect_box "System error" "Cannot determine hardware key"
close_boxes
expect_state "$IDLE"
grep -q '"path": "/session/start/"' "$DEVSTACK_REQUESTS" && fail "a login was sent without a hardware key"
stop_launcher

echo "connection: signed in, shown, disconnected, closed; failures shown and reset"
