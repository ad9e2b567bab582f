#!/usr/bin/env bash
# Keys reach the Xvnc desktop as the viewer's own keyboard map types them, on
# each layout and with the locks as they stand, and no key stays held on the
# server, whatever order the keys are let go in.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None
start_relay
start_line_terminal
start_panoview "127.0.0.1:$RELAY_PORT"
wait_window Corvelline
point_at_terminal

# type_line XDOTOOL_ARGS TEXT: these keys, then Return, give the terminal the
# line TEXT.
type_line() {
  xdotool $1 key Return
  expect_lines "$1 on $(layout)" "$2"
}
layout() { setxkbmap -query | awk '/^layout:/ {print $2}'; }

# Each layout's own keys for /, @ and {, then letters.
layouts=(
  'us|key slash shift+2 shift+bracketleft a z|/@{az'
  'de|key shift+7 ISO_Level3_Shift+q ISO_Level3_Shift+7 a z y|/@{azy'
  'fr|key shift+colon ISO_Level3_Shift+agrave ISO_Level3_Shift+apostrophe a q|/@{aq'
)
for row in "${layouts[@]}"; do
  IFS='|' read -r name keys text <<<"$row"
  setxkbmap "$name"
  type_line "$keys" "$text"
done

# A key let go after Shift, and one with Shift pressed while it was down: the
# server holds no key once the line is through.
setxkbmap us
type_line 'keydown shift keydown 1 keyup shift keyup 1 key z' '!z'
expect_no_key_held
type_line 'keydown 1 keydown shift keyup 1 keyup shift key z' '1z'
expect_no_key_held

# The key symbols sent for presses, as the local map names them: the keypad
# with Num Lock off (as Xvfb starts), Caps Lock with Shift, dead keys,
# characters beyond Latin-1. The GUI keys still send symbol 0, and the key
# table's keys their own names whatever the modifiers.
presses=(
  'us|KP_End KP_Down KP_Home KP_Insert KP_Delete|0xff9c 0xff99 0xff95 0xff9e 0xff9f'
  'us|Caps_Lock shift+a Caps_Lock|0xffe5 0xffe1 0x61 0xffe5'
  'de|dead_acute e|0xfe51 0x65'
  'fr|dead_circumflex|0xfe52'
  'de|ISO_Level3_Shift+e|0xfe03 0x20ac'
  'us|super shift+Tab|0x0 0xffe1 0xff09'
)
key_lines_after() { tail -n +$(($1 + 1)) "$T/sent.log" | grep '^4 '; }
has_key_lines() { (($(key_lines_after "$1" | wc -l) >= $2)); }
for row in "${presses[@]}"; do
  IFS='|' read -r name keys syms <<<"$row"
  setxkbmap "$name"
  mark=$(wc -l <"$T/sent.log")
  xdotool key $keys
  read -ra want <<<"$syms"
  wait_for 20 has_key_lines "$mark" $((2 * ${#want[@]})) || fail "$keys: $(key_lines_after "$mark")"
  got=$(key_lines_after "$mark" | awk '$2 == 1 {printf "%s ", $3}')
  [[ $got == "$syms " ]] || fail "$keys on $name pressed $got, not $syms"
done

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "keyboard map: all passed"
