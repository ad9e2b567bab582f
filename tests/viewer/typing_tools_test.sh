#!/usr/bin/env bash
# What typing tools type through XTEST arrives on the remote desktop as
# typed: characters that the layout lacks (the tool lends them a spare key
# for the moment) and the newline that xdotool types as Linefeed.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
setxkbmap us
start_xvnc 640x480 -SecurityTypes None
start_line_terminal
start_panoview "127.0.0.1:$RFB_PORT"
wait_window Corvelline
point_at_terminal

# xdotool reads its text in the locale's encoding.
for text in 'naïve café' 'Łódź' 'Total 5 €'; do
  LC_ALL=C.UTF-8 xdotool type "$text"
  xdotool key Return
  expect_lines "$text" "$text"
done
xdotool type $'line one\nline two'
xdotool key Return
expect_lines 'two lines' 'line one' 'line two'

expect_no_key_held

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "typing tools: all passed"
