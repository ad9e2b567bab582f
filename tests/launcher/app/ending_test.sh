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

# A link to the web proxy that goes away without a close while the viewer
# shows the desktop: every packet of the viewer's connection is dropped, and
# the connection stays established. The bridge's failure is told as a failed
# connection is: the viewer's own box, within the viewer's bound (about
# 30 s; the test allows three times that), and the launcher adds no box of
# its own. In the sanitizer build the viewer's box was seen never to show
# (its own dead-link test runs in the release build only).
if [[ $(build_setting PELLUCARD_SANITIZE) != ON ]]; then
  connect
  proxy_port=${BUILT_PROXY##*:}
  viewer_port=$(ss -Htnp state established "( dport = :$proxy_port )" |
    awk -v pid="pid=$PV_PID," 'index($0, pid) { n = split($3, at, ":"); print at[n] }')
  [[ $viewer_port =~ ^[0-9]+$ ]] || fail "no connection of the viewer to the web proxy: $viewer_port"
  nft add table inet dead_link
  nft add chain inet dead_link out '{ type filter hook output priority 0; }'
  nft add rule inet dead_link out tcp sport "$viewer_port" drop
  nft add rule inet dead_link out tcp dport "$viewer_port" drop
  wait_for 90 has_caption Error || fail "no box from the viewer 90 s into the drop"
  kill -0 "$PV_PID" || fail "the viewer did not wait for its box"
  close_box "$(box_window Error)"
  wait_for 10 viewer_gone || fail "the viewer runs on after its box"
  expect_state "$IDLE"
  has_caption "Connection failed" && fail "the launcher added a box to the viewer's"
  nft delete table inet dead_link
fi

# A desktop that the viewer cannot use, though the web proxy granted it:
# the box tells the viewer's reason, then the window is idle. The session's
# port names no WebSocket path of the web proxy's, which answers 404.
# choose_session COOKIE PORT [WEBSOCK]: the session that the web proxy grants.
choose_session() {
  printf '{"/session/https/127.0.0.1/9997": {"status": 200, "body": "{\\"session\\": {\\"cookie\\": \\"%s\\", \\"port\\": %s}, \\"websock\\": %s, \\"protocol\\": \\"vnc\\"}"}}' \
    "$1" "$2" "${3:-true}" >"$DEVSTACK_REPLIES"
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

# A server that refuses the viewer with a reason of its own, in whatever
# bytes: the box tells the viewer's context and the reason, readable, and
# no terminal control reaches the launcher's error stream. The web proxy
# routes the session's WebSocket path to it through a websockify of its own.
refusing=$(free_port)
spawn python3 -c '
import socket, sys
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
print("listening", flush=True)
while True:
    conn = listener.accept()[0]
    with conn:
        reason = open(sys.argv[2], "rb").read()
        conn.sendall(b"RFB 003.008\n")
        conn.recv(12)
        conn.sendall(b"\0" + len(reason).to_bytes(4, "big") + reason)
' "$refusing" "$T/reason" >"$T/refusing.log"
wait_for 10 grep -q listening "$T/refusing.log" || fail "the refusing server does not listen"
bridge=$(free_port)
spawn websockify "127.0.0.1:$bridge" "127.0.0.1:$refusing" >"$T/refusing_bridge.log" 2>&1
# Until it listens the web proxy answers the viewer 502.
wait_for 30 port_open "$bridge" ||
  fail "the refusing server's websockify does not listen: $(last_words "$T/refusing_bridge.log")"
path=/desktop/https/127.0.0.1/$((refusing + 5000))
printf 'location = %s {\n  proxy_pass http://127.0.0.1:%s;\n  proxy_http_version 1.1;\n  proxy_set_header Upgrade $http_upgrade;\n  proxy_set_header Connection "upgrade";\n}\n' \
  "$path" "$bridge" >"$DEVSTACK_RUN/routes/refusing.conf"
/usr/sbin/nginx -p "$DEVSTACK_RUN" -c "$DEVSTACK_RUN/nginx.conf" -s reload || fail "nginx did not reload"
routed() { [[ $(curl -s -o /dev/null -w '%{http_code}' --cacert "$BUILT_CA" "https://$BUILT_PROXY$path") != 404 ]]; }
wait_for 20 routed || fail "the web proxy does not route $path"
choose_session "$DEVSTACK_DESKTOP_COOKIE" "$refusing"
# refused_box: signs in and prints the box's text, then closes it.
refused_box() {
  sign_in "jo.user@example.com" "pass word"
  wait_for 20 has_caption "Connection failed" || fail "no box for $(od -c "$T/reason" | head -n3)"
  /usr/bin/python3 "$A11Y" boxes
  close_boxes
  expect_state "$IDLE"
}
context="no security types: "
reasons=(
  'denied\nCall the help desk on 0123 456\n' $'denied\nCall the help desk on 0123 456'
  'mot de passe refus\351' 'mot de passe refusé'
  'a cut character at the end \303' 'a cut character at the end Ã'
  'title \033]2;owned\a and \033[2J shown' 'title �]2;owned� and �[2J shown'
)
for ((i = 0; i < ${#reasons[@]}; i += 2)); do
  # shellcheck disable=SC2059
  printf "${reasons[i]}" >"$T/reason"
  shown=$(refused_box)
  [[ $shown == "$context${reasons[i + 1]}" ]] || fail "the box for '${reasons[i]}' says '$shown'"
done
# A reason far longer than a box shows, cut in the middle of characters: its
# start with the context, and its end.
{
  printf 'No '
  for ((i = 0; i < 1100; i++)); do printf 'déjà vu, '; done
  printf 'end'
} >"$T/reason"
shown=$(refused_box)
[[ $shown == "${context}No déjà vu, déjà vu, "*"déjà vu, end" ]] || fail "the box for a long reason says '$shown'"
[[ $shown == *…* && $shown != *�* ]] || fail "the box for a long reason says '$shown'"
grep -q $'[\e\a]' "$T/launcher.log" && fail "a terminal control reached the launcher's error stream"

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
