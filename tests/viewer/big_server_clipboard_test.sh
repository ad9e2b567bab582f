#!/usr/bin/env bash
# A server clipboard too large for the local one (X takes no request of 16
# MiB or more) is left out, said so with -debug; the viewer goes on showing
# what the server sends after it.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24

# A Raw update of a red 16 x 16 square in the viewer's pixel format (red,
# green, blue, unused).
red_square=00000001000000000010001000000000$(printf 'ff000000%.0s' {1..256})
# pixel_at X Y: the viewer window's pixel, as hexadecimal RGB.
pixel_at() {
  snapshot_viewer "$T/viewer.png"
  "$CONVERT" "$T/viewer.png" -format "%[hex:p{$1,$2}]" info:
}
red_or_ended() { ! kill -0 "$PV_PID" 2>/dev/null || [[ $(pixel_at 5 5) == FF0000* ]]; }

for size in 16882074 62914560; do # 16.1 MiB, 60 MiB
  python3 -c 'import struct, sys; n = int(sys.argv[1]); sys.stdout.buffer.write(
    struct.pack(">B3xI", 3, n) + b"x" * n)' "$size" >"$T/cut"
  rm -f "$T/fake.port"
  spawn python3 "$SOURCE_DIR/tests/viewer/tools/fake_rfb_server.py" "$T/fake.port" \
    "@$T/cut" 0 "$red_square"
  wait_for 10 test -s "$T/fake.port" || fail "the scripted server did not start"
  start_panoview -debug -clipboard-from-server "127.0.0.1:$(cat "$T/fake.port")"
  wait_window Corvelline
  wait_for 60 red_or_ended || fail "no update shown after $size bytes of clipboard"
  kill -0 "$PV_PID" 2>/dev/null || fail "$size bytes of clipboard ended the viewer"
  grep "^Server clipboard not put on the local one: $size bytes" "$T/pv.out" >/dev/null ||
    fail "the viewer did not say that $size bytes were left out: $(cat "$T/pv.out")"
  python3 "$XTOOL" close "$WID"
  wait_exit 20
  expect_status 0
done
echo "big server clipboard: all passed"
