#!/usr/bin/env bash
# With an input method running on the viewer's display, as desktops start
# IBus, dead keys and the Compose key still reach the remote desktop, which
# composes them as the local display would.
if [[ -z ${INPUT_METHOD_TEST_BUS:-} ]]; then
  exec env INPUT_METHOD_TEST_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
# IBus keeps its address where its clients look for it: in the
# configuration folder, under the display's name.
export XDG_CONFIG_HOME=$T/config XDG_CACHE_HOME=$T/cache
spawn ibus-daemon --single --emoji-extension=disable 2>>"$T/ibus.log"
wait_for 20 ibus engine xkb:us::eng || fail "IBus did not start"
start_xvnc 640x480 -SecurityTypes None
start_line_terminal
start_panoview "127.0.0.1:$RFB_PORT"
wait_window Corvelline
point_at_terminal

# Layout, variant, option, the keys, then the line they compose.
cases=(
  'us|intl||x dead_circumflex a dead_acute e dead_tilde n dead_diaeresis u space z|xâéñü z'
  'de|||dead_circumflex a dead_acute e dead_grave o|âéò'
  'us||compose:ralt|Multi_key apostrophe e Multi_key asciicircum a Multi_key quotedbl u|éâü'
)
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
for row in "${cases[@]}"; do
  IFS='|' read -r layout variant option keys line <<<"$row"
  # The window loses the keyboard and gets it back: SDL turns no input
  # method on again.
  xdotool windowfocus --sync "$root" windowfocus --sync "$WID"
  setxkbmap -layout "$layout" -variant "$variant" -option '' ${option:+-option "$option"}
  xdotool key $keys Return
  expect_lines "$keys on $layout $variant $option" "$line"
done

python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "input method: all passed"
