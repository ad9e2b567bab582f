#!/usr/bin/env bash
# A link that goes away without a close: the server's port dropped both ways
# (the connection stays ESTABLISHED). A drop of 10 s is lived through, and
# every key typed meanwhile arrives, in order. A drop that lasts ends the
# session with the error box, idle as well as while the user types, over TCP
# and over a WebSocket; the viewer's bound is about 30 s, and the test allows
# three times that.
((EUID == 0)) || { echo "SKIP: a network namespace needs root"; exit 77; }
if [[ -z ${DEAD_LINK_TEST_NETNS:-} ]]; then
  exec unshare -n -m --propagation private env DEAD_LINK_TEST_NETNS=1 bash "$0" "$@"
fi
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
own_network
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None
BOX_BOUND=90

# drop_port PORT / restore_port: every packet to or from the port is lost,
# then passes again.
drop_port() {
  nft add table inet dead_link
  nft add chain inet dead_link out '{ type filter hook output priority 0; }'
  nft add rule inet dead_link out tcp dport "$1" drop
  nft add rule inet dead_link out tcp sport "$1" drop
}
restore_port() { nft delete table inet dead_link; }

established() { ss -tnH state established "( dport = :$1 )" | grep . >/dev/null; }

# start_relayed_viewer: a viewer that talks to Xvnc through the relay, whose
# log shows what reached the server side; the pointer over its window.
start_relayed_viewer() {
  rm -f "$T/relay.port"
  : >"$T/sent.log"
  start_relay
  start_panoview "127.0.0.1:$RELAY_PORT"
  wait_window Corvelline
  xdotool mousemove --window "$WID" 100 100
  wait_for 10 grep -q '^5 ' "$T/sent.log" || fail "the relay saw no pointer"
}

# typed: the keys whose presses reached the server side, as text.
typed() {
  grep '^4 1 ' "$T/sent.log" | while read -r _ _ sym; do printf "\\x${sym#0x}"; done
}

# wait_box_typing SECONDS KEYS: waits for the error box, typing a key at each
# look when KEYS is yes.
wait_box_typing() {
  local i start=$SECONDS
  for ((i = 0; i < $1 * 2; i++)); do
    if has_box Error; then
      echo "the box came $((SECONDS - start)) s into the drop (typing: $2)"
      return 0
    fi
    [[ $2 == yes ]] && xdotool key x
    sleep 0.5
  done
  fail "no error box $1 s into the drop (typing: $2)"
}

# A drop of 10 s while typing: the keys wait and then arrive, in order.
start_relayed_viewer
drop_port "$RELAY_PORT"
xdotool type --delay 100 during
sleep 10  # the drop's length
established "$RELAY_PORT" || fail "the connection did not stay established"
restore_port
xdotool type after
typed_is() { [[ $(typed) == "$1" ]]; }
wait_for 30 typed_is duringafter ||
  fail "the server side got the keys \"$(typed)\", not \"duringafter\""
kill -0 "$PV_PID" || fail "the viewer ended after a short drop"
has_box Error && fail "a short drop showed a box"
python3 "$XTOOL" close "$WID"
wait_exit 10
expect_status 0

for typing in no yes; do
  start_relayed_viewer
  drop_port "$RELAY_PORT"
  wait_box_typing "$BOX_BOUND" "$typing"
  close_box "$(box_window Error)"
  wait_exit 10
  expect_status 0
  restore_port
done
# Over a WebSocket the bridge's link fails in the same bound, and the viewer
# tells it as its own connection's failure: the box, then status 0.
ws_port=$(free_port)
spawn websockify "127.0.0.1:$ws_port" "127.0.0.1:$RFB_PORT" >"$T/websockify.log" 2>&1
wait_port "$ws_port"
start_panoview "ws://127.0.0.1:$ws_port/"
wait_window Corvelline
drop_port "$ws_port"
wait_box_typing "$BOX_BOUND" no
close_box "$(box_window Error)"
wait_exit 10
expect_status 0
restore_port
echo "dead link: all passed"
