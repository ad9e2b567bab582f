#!/usr/bin/env bash
# The real launcher: its picture is drawn, minimising hides it, the tray
# icon brings it back, the tray's exit and the close box end it with status
# 0, missing pictures bring up no error box, and without a tray or an icon
# for it minimising leaves the window where the window manager can give it
# back.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/cupsd.sh"
source "$SOURCE_DIR/tests/launcher/lib/launcher_program.sh"

# expect_clean_end WHAT: the launcher ended with status 0 and no toolkit
# complaint.
expect_clean_end() {
  wait_exit "$LAUNCHER_PID" 15
  [[ $EXIT_STATUS == 0 ]] || fail "$1 ended with status $EXIT_STATUS"
  if grep -qi 'assert' "$T/launcher.log"; then fail "$1: $(cat "$T/launcher.log")"; fi
}

cupsd_none
start_desktop
start_launcher
wait_for 10 tray_icon_centre || fail "no tray icon"

# The background picture: its blue header left of the title, its white card
# left of the field labels.
read -r left top < <(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ { x = $NF }
  /Absolute upper-left Y/ { y = $NF } END { print x, y }')
[[ $(pixel_at $((left + 5)) $((top + 60))) == "srgb(66,135,193)" ]] || fail "no blue header"
[[ $(pixel_at $((left + 30)) $((top + 300))) == "srgb(255,255,255)" ]] || fail "no white card"

xdotool windowminimize "$WINDOW"
wait_for 10 window_hidden || fail "minimising did not hide the window"
# The window manager drops the window from its list once it has seen it go.
wait_for 10 window_unlisted || fail "a hidden window is still listed"
tray_icon_centre >/dev/null || fail "the tray icon left with the window"

tray_menu_item Down Return
wait_for 10 window_viewable || fail "the tray menu's Restore did not show the window"
window_listed || fail "the restored window is not listed"

xdotool windowminimize "$WINDOW"
wait_for 10 window_hidden || fail "minimising again did not hide the window"
tray_double_click
wait_for 10 window_viewable || fail "a double click on the tray icon did not show the window"

tray_menu_item Up Return
expect_clean_end "the tray menu's Exit"

# The close box, requested twice.
start_launcher
wmctrl -c "$LAUNCHER_TITLE"
wmctrl -c "$LAUNCHER_TITLE" || true
expect_clean_end "the close box"

# minimise_stays_listed WHAT: minimising leaves the window with the window
# manager, which can give it back.
minimise_stays_listed() {
  xdotool windowminimize "$WINDOW"
  wait_for 10 window_hidden || fail "$1: minimising did nothing"
  window_listed || fail "$1: the minimised window was taken away"
  wmctrl -a "$LAUNCHER_TITLE"
  wait_for 10 window_viewable || fail "$1: the window manager could not restore the window"
}

# Without its pictures the launcher still starts and reports nothing; with
# no icon for the tray, minimising keeps the window reachable.
PELLUCARD_PREFIX=$T/no-installation start_launcher
sleep 1
windows=$(wmctrl -lx | grep -c 'pellucardclient\.pellucardclient' || true)
[[ $windows == 1 ]] || fail "missing pictures were reported: $(wmctrl -lx)"
tray_icon_centre >/dev/null && fail "an icon without a picture sits in the tray"
minimise_stays_listed "without pictures"
wmctrl -c "$LAUNCHER_TITLE"
expect_clean_end "closing without pictures"

# No notification area: the minimised window stays with the window manager.
stop_tray
start_launcher
minimise_stays_listed "without a tray"
wmctrl -c "$LAUNCHER_TITLE"
expect_clean_end "closing without a tray"
