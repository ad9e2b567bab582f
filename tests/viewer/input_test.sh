#!/usr/bin/env bash
# Keys, clicks and the wheel given to panoview's window arrive in a program
# on the Xvnc desktop (xev), at the pointer's position.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None
on_xvnc spawn stdbuf -oL xev -geometry 640x480+0+0 >"$T/xev.log"
wait_for 10 grep -q MapNotify "$T/xev.log" || fail "xev did not start"

start_panoview "127.0.0.1:$RFB_PORT"
wait_window Corvelline

# seen PATTERN: waits until xev has logged a line that matches.
seen() { wait_for 10 grep -aEq "$1" "$T/xev.log" || fail "xev never saw: $1"; }

# The pointer moves the server's pointer, which gives xev the focus.
xdotool mousemove --window "$WID" 123 234
seen 'root:\(123,234\)'

# Every button's press and release arrive where the pointer is, the wheel's
# (buttons 4 and 5) included.
for button in 1 2 3 4 5; do
  : >"$T/xev.log"
  xdotool click "$button"
  seen "^ButtonRelease"
  for kind in ButtonPress ButtonRelease; do
    grep -a -A2 "^$kind" "$T/xev.log" | grep "root:(123,234)" >/dev/null || fail "button $button $kind moved"
    grep -a -A2 "^$kind" "$T/xev.log" | grep "button $button," >/dev/null || fail "no $kind of button $button"
  done
done

xdotool type 'aB1!;'
xdotool key Return
for keysym in 'keysym 0x61, a\)' 'keysym 0xffe1, Shift_L' 'keysym 0x42, B\)' 'keysym 0x31, 1\)' \
  'keysym 0x21, exclam' 'keysym 0x3b, semicolon' 'keysym 0xff0d, Return'; do
  seen "$keysym"
done
# The release of B comes after Shift's, so X names it b; its press is B.
grep -a -A2 "^KeyPress" "$T/xev.log" | grep -q "keysym 0x62, b)" && fail "Shift+b arrived as b"

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "input: all passed"
