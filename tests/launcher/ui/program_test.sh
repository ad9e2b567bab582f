#!/usr/bin/env bash
# The real launcher: its picture is drawn, minimising hides it, the tray
# icon brings it back, and the tray's exit and the close box end it with
# status 0.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/launcher/lib/private_cupsd.sh"
source "$SOURCE_DIR/tests/launcher/lib/launcher_program.sh"

use_no_cups_server
start_desktop
start_launcher

# The background picture: its blue header left of the title, its white card
# left of the field labels.
read -r left top < <(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ { x = $NF }
  /Absolute upper-left Y/ { y = $NF } END { print x, y }')
[[ $(pixel_at $((left + 5)) $((top + 60))) == "srgb(66,135,193)" ]] || fail "no blue header"
[[ $(pixel_at $((left + 30)) $((top + 300))) == "srgb(255,255,255)" ]] || fail "no white card"

xdotool windowminimize "$WINDOW"
wait_for 10 window_hidden || fail "minimising did not hide the window"
window_listed && fail "a hidden window is still listed"
tray_icon_centre >/dev/null || fail "the tray icon left with the window"

tray_menu_item Down Return
wait_for 10 window_viewable || fail "the tray menu's Restore did not show the window"
window_listed || fail "the restored window is not listed"

xdotool windowminimize "$WINDOW"
wait_for 10 window_hidden || fail "minimising again did not hide the window"
tray_double_click
wait_for 10 window_viewable || fail "a double click on the tray icon did not show the window"

tray_menu_item Up Return
wait_exit "$LAUNCHER_PID" 15
[[ $EXIT_STATUS == 0 ]] || fail "the tray menu's Exit ended with status $EXIT_STATUS"

# The close box, requested twice.
start_launcher
wmctrl -c "$LAUNCHER_TITLE"
wmctrl -c "$LAUNCHER_TITLE" || true
wait_exit "$LAUNCHER_PID" 15
[[ $EXIT_STATUS == 0 ]] || fail "the close box ended with status $EXIT_STATUS"

if grep -qi 'assert' "$T/launcher.log"; then fail "toolkit complaints: $(cat "$T/launcher.log")"; fi
