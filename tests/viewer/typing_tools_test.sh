#!/usr/bin/env bash
# What typing tools type through XTEST arrives on the remote desktop as
# typed: characters that the layout lacks (the tool lends them a spare key
# for the moment), the newline that xdotool types as Linefeed, and keys
# pressed again faster than SDL tells a new press from a repeat.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
# The characters are counted, and xdotool reads its text, in UTF-8.
export LC_ALL=C.UTF-8
start_xvfb 1280x1024x24
setxkbmap us
start_xvnc 640x480 -SecurityTypes None
start_line_terminal
start_panoview "127.0.0.1:$RFB_PORT"
wait_window Corvelline
point_at_terminal

# lend TEXT: each character of TEXT beyond ASCII goes on a spare key code
# (one without symbols), as typing tools lend them, until take_back. The
# tools' own lending will not do here: xdotool takes the key back right
# after the press, and a client that looks the press up a moment later, as
# on a busy machine, finds nothing there.
lend() {
  local spare c i n=0
  spare=($(xmodmap -pke | awk 'NF == 3 {print $2}'))
  LENT=()
  for ((i = 0; i < ${#1}; i++)); do
    c=${1:i:1}
    [[ $c == [[:ascii:]] ]] && continue
    xmodmap -e "keycode ${spare[n]} = $(printf 'U%04X' "'$c")"
    LENT+=("${spare[n]}")
    n=$((n + 1))
  done
}
take_back() {
  local code
  for code in "${LENT[@]}"; do xmodmap -e "keycode $code ="; done
}

for text in 'naïve café' 'Łódź' 'Total 5 €'; do
  lend "$text"
  xdotool type "$text"
  xdotool key Return
  expect_lines "$text" "$text"
  take_back
done
xdotool type $'line one\nline two'
xdotool key Return
expect_lines 'two lines' 'line one' 'line two'

# Each burst is one flush of key presses and releases.
for text in 'aA' 'Aa' ',<' '1!'; do
  python3 "$XTOOL" burst "$text"
  xdotool key Return
  expect_lines "the burst $text" "$text"
done
expect_no_key_held

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "typing tools: all passed"
