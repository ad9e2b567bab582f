#!/usr/bin/env bash
# Awkward owners of the local clipboard never hold up the window: one that
# trickles its text in parts for ever (given up after a while, and asked
# again), one that never answers; one that
# answers long after the viewer gave up waiting is still heard; a text far
# beyond the viewer's bound, put there in appends, is never read into memory.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None
on_xvnc spawn vncconfig -nowin
OWNER_TOOL=$SOURCE_DIR/tests/viewer/tools/clipboard_owner.py

# own MODE [ARG]: a clipboard owner of that kind (tools/clipboard_owner.py)
# holds the clipboard of $DISPLAY; sets OWNER. Debian's Python has its X
# library.
own() {
  : >"$T/notes"
  spawn /usr/bin/python3 "$OWNER_TOOL" "$T/notes" "$@"
  OWNER=$!
  wait_for 10 noted owner || fail "the $1 owner did not take the clipboard"
}
noted() { grep -x "$1" "$T/notes" >/dev/null; }
# asked_more N: the owner has been asked for its text more than N times.
asked_more() { (($(grep -cx asked "$T/notes") > $1)); }
server_holds() {
  [[ $(on_xvnc timeout 20 xclip -o -selection clipboard 2>/dev/null) == "$1" ]]
}
said() { grep -c "^$1" "$T/pv.out" || true; }
# said_more TEXT N: the viewer has said TEXT more than N times.
said_more() { (($(said "$1") > $2)); }
NO_ANSWER='Local clipboard not read: its owner did not answer'

# paint COLOR: the server's desktop turns COLOR (six hexadecimal digits),
# and the viewer shows it.
shows() {
  snapshot_viewer "$T/viewer.png"
  [[ $("$CONVERT" "$T/viewer.png" -format '%[hex:p{5,5}]' info:) == "$1"* ]]
}
paint() {
  on_xvnc xsetroot -solid "#$1"
  wait_for 30 shows "${1^^}" || fail "the window did not show #$1 ($2)"
}
close_viewer() {
  python3 "$XTOOL" close "$WID"
  wait_exit 20
  expect_status 0
}
peak_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$PV_PID/status"; }

start_panoview -debug -clipboard-to-server "127.0.0.1:$RFB_PORT"
wait_window Corvelline
paint 102030 "at the start"
own trickle
wait_for 20 noted asked || fail "the viewer did not ask the trickling owner"
paint ff0000 "while an owner trickles its text"
paint 0000ff "while an owner trickles its text"
wait_for 60 asked_more 1 || fail "the viewer did not give up the endless text and ask again"
close_viewer

start_panoview -debug -clipboard-to-server "127.0.0.1:$RFB_PORT"
wait_window Corvelline
own silent
wait_for 20 noted asked || fail "the viewer did not ask the silent owner"
paint 00ff00 "while an owner does not answer"
close_viewer

start_panoview -debug -clipboard-to-server "127.0.0.1:$RFB_PORT"
wait_window Corvelline
gave_up=$(said "$NO_ANSWER")
own stall 'heard at last'
wait_for 20 noted asked || fail "the viewer did not ask the stalling owner"
wait_for 30 said_more "$NO_ANSWER" "$gave_up" || fail "the viewer did not give up waiting"
kill -CONT "$OWNER"
wait_for 30 server_holds 'heard at last' || fail "the late answer did not reach the server"

before=$(peak_kib)
own appended $((100 << 20))
wait_for 240 said_more 'Local clipboard not sent: more than 67108864 bytes' 0 ||
  fail "the viewer did not refuse 100 MiB: $(cat "$T/pv.out")"
rise=$(($(peak_kib) - before))
echo "peak memory: ${before} KiB before 100 MiB of clipboard, ${rise} KiB more after"
((rise < 64 << 10)) || fail "peak memory rose by $rise KiB"
close_viewer
echo "clipboard owners: all passed"
