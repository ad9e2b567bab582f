#!/usr/bin/env bash
# Desktop sizes from a scripted server (320 x 200 at first), which the picture
# and the requests follow: a refusal of the viewer's own size (told with
# -debug), and a size announced in the middle of an update, the pixels before
# it drawn at the old size, those after it at the new one.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1024x768x24

update() { printf '0000%04x%s' "$@"; }
tight_fill() { printf '%04x%04x%04x%04x0000000780%s' "$@"; }
# layout X Y W H: an extended desktop size of one screen; X is the reason
# (1: this client asked), Y the status (1: prohibited).
layout() { printf '%04x%04x%04x%04xfffffecc0100000000000000%08x%04x%04x00000000' "$1" "$2" "$3" "$4" 0 "$3" "$4"; }
new_size() { printf '00000000%04x%04xffffff21' "$1" "$2"; }

# start_scripted NAME HEX [STEP HEX]...: the viewer against a scripted server
# that logs the viewer's messages in $T/NAME.log.
start_scripted() {
  local name=$1
  shift
  rm -f "$T/fake.port"
  spawn python3 "$SOURCE_DIR/tests/viewer/tools/fake_rfb_server.py" --log "$T/$name.log" \
    "$T/fake.port" "$@"
  wait_for 10 test -s "$T/fake.port" || fail "the scripted server did not start"
  start_panoview -debug "127.0.0.1:$(cat "$T/fake.port")"
  wait_window Corvelline
}
# expect_picture NAME EXPECTED.png: the window comes to show that picture.
expect_picture() {
  local i apart=
  for ((i = 0; i < 20; i++)); do
    snapshot_viewer "$T/viewer.png"
    apart=$(pixels_apart "$T/viewer.png" "$2" 0)
    ((apart == 0)) && return 0
    sleep 0.5
  done
  fail "$1: $apart pixels differ from what the server sent"
}
# expect_requests NAME REQUEST...: the update requests that the viewer sent
# come to be these, in this order.
expect_requests() {
  local name=$1 want
  shift
  want=$(printf '%s,' "$@")
  requests_are() { [[ $(grep '^3 ' "$T/$name.log" | tr '\n' ,) == "$want" ]]; }
  wait_for 10 requests_are || fail "$name: requests $(grep '^3 ' "$T/$name.log" | tr '\n' ,) not $want"
}
close_viewer() {
  python3 "$XTOOL" close "$WID"
  wait_exit 20
  expect_status 0
}

# The viewer asks for 400 x 300; the server keeps 320 x 200.
start_scripted refused "$(update 2 "$(layout 0 0 320 200)$(tight_fill 0 0 320 200 2050a0)")" \
  on:251 "$(update 1 "$(layout 1 1 320 200)")"
wait_for 10 grep -x '3 1 0 0 320 200' "$T/refused.log" || fail "no request after the layout"
xdotool windowsize "$WID" 400 300
wait_for 10 grep -x '251 400 300' "$T/refused.log" || fail "no desktop size asked: $(cat "$T/refused.log")"
wait_for 10 grep -x 'Desktop size request refused: status 1 (prohibited)' "$T/pv.out" ||
  fail "refused: the status was not told: $(cat "$T/pv.out")"
"$CONVERT" -size 320x200 xc:'#2050a0' -background black -extent 400x300 "$T/refused.png"
expect_picture refused "$T/refused.png"
expect_requests refused '3 0 0 0 320 200' '3 1 0 0 320 200' '3 1 0 0 320 200'
close_viewer

# Red over the whole desktop, then 200 x 150 with a green top left corner of
# 100 x 50: red stays only within the smaller desktop. The update after that
# grows the desktop back without pixels.
start_scripted announced \
  "$(update 3 "$(tight_fill 0 0 320 200 ff0000)$(new_size 200 150)$(tight_fill 0 0 100 50 00ff00)")" \
  on:3 "$(update 1 "$(layout 0 0 320 200)")"
"$CONVERT" -size 100x50 xc:'#00ff00' -background red -extent 200x150 -background black \
  -extent 320x200 "$T/announced.png"
expect_picture announced "$T/announced.png"
# The smaller desktop asked for as usual, the grown one whole.
expect_requests announced '3 0 0 0 320 200' '3 1 0 0 200 150' '3 0 0 0 320 200'
close_viewer
echo "desktop size answers: all passed"
