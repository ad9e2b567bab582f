#!/usr/bin/env bash
# A server that repeats what the viewer only reports (fence answers nobody
# asked for, colour maps) makes it say so once per kind, not once a message.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24

# 20,000 of each, then an empty update: the viewer's request after it comes
# once it has dispatched everything before.
python3 -c 'import sys
fence = bytes.fromhex("f8000000" "00000000" "00")
color_map = bytes.fromhex("01" "00" "0000" "0001" "1111" "2222" "3333")
sys.stdout.buffer.write((fence + color_map) * 20000 + bytes.fromhex("00000000"))' >"$T/chatter"
spawn python3 "$SOURCE_DIR/tests/viewer/tools/fake_rfb_server.py" --log "$T/sent.log" \
  "$T/fake.port" "@$T/chatter"
wait_for 10 test -s "$T/fake.port" || fail "the scripted server did not start"
start_panoview "127.0.0.1:$(cat "$T/fake.port")"
wait_window Corvelline
asked_again() { grep '^3 1 ' "$T/sent.log" >/dev/null; }
wait_for 60 asked_again || fail "no update request after the messages"
want=$'Got fence response from server?\nSome message SetColorMapEntriesMessage'
[[ $(cat "$T/pv.out") == "$want" ]] ||
  fail "the viewer printed $(wc -c <"$T/pv.out") bytes: $(head -c 300 "$T/pv.out")"
python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "repeated messages: all passed"
