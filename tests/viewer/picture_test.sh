#!/usr/bin/env bash
# panoview's window shows what Xvnc's screen shows: exactly with lossless
# Tight, within a small tolerance with JPEG; after the first update and after
# a change on the server. The server's cursor shape is taken over.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None

# A photo-like gradient with flat shapes and text, and a second picture that
# later covers part of it.
"$CONVERT" -size 480x360 gradient:navy-orange \
  -fill white -draw 'rectangle 30,30 190,110' -fill '#20a040' -draw 'circle 330,230 390,270' \
  -fill black -font DejaVu-Sans -pointsize 26 -annotate +40+330 'Corvelline 0123 picture' \
  xwd:"$T/first.xwd"
"$CONVERT" -size 300x200 plasma:fractal -seed 7 -fill yellow -pointsize 20 \
  -annotate +20+40 'changed' xwd:"$T/second.xwd"
on_xvnc spawn xwud -in "$T/first.xwd" -geometry +0+0
# A two-colour cursor from the core cursor font, not an anti-aliased theme.
on_xvnc env XCURSOR_PATH=/nonexistent xsetroot -cursor_name watch

# Lossless: without a valid JPEG quality or subsampling level Xvnc uses no JPEG.
start_panoview -quality -1 -subsample -1 "127.0.0.1:$RFB_PORT"
wait_window Corvelline
# Xvnc paints its cursor into the picture until this client moves the pointer.
xdotool mousemove --window "$WID" 600 450
wait_same_picture 20 0 0
on_xvnc spawn xwud -in "$T/second.xwd" -geometry +250+200
wait_same_picture 20 0 0

# The cursor over the window is the server's shape (dark pixels black,
# light ones white), with its hot spot.
on_xvnc python3 "$XTOOL" cursor >"$T/server-cursor"
grep -q '#' "$T/server-cursor" || fail "Xvnc shows no cursor shape"
wait_for 10 bash -c "python3 '$XTOOL' cursor | cmp -s - '$T/server-cursor'" ||
  fail "cursor differs: $(python3 "$XTOOL" cursor | diff - "$T/server-cursor")"
python3 "$XTOOL" close "$WID"
wait_exit 20

# JPEG at the default quality: close, not exact.
start_panoview "127.0.0.1:$RFB_PORT"
wait_window Corvelline
xdotool mousemove --window "$WID" 590 440
wait_same_picture 20 12% 3000
python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "picture: all passed"
