# Runs the real launcher under Xvfb with a window manager and a tray, and
# finds its window and tray icon. Source after tests/lib/common.sh.

LAUNCHER_TITLE='Pellucard Corvelline 3.0.3'

# start_desktop: Xvfb, openbox (for minimising and the close box) and
# trayer (a notification area).
start_desktop() {
  start_xvfb 1024x768x24
  export NO_AT_BRIDGE=1
  spawn openbox --sm-disable
  start_tray
}

# start_tray: trayer, whose pid is then in TRAYER_PID.
start_tray() {
  spawn trayer --edge bottom --align right --widthtype pixel --width 100 \
    --heighttype pixel --height 30
  TRAYER_PID=${PIDS[-1]}
  wait_for 10 tray_panel || fail "trayer shows no panel"
}

stop_tray() {
  kill "$TRAYER_PID"
  wait "$TRAYER_PID" 2>/dev/null || true
}

tray_panel() { xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ { print $1; f = 1 } END { exit !f }'; }

# start_launcher: starts the program; LAUNCHER_PID and WINDOW are set once
# its window is on screen.
start_launcher() {
  "$BUILD_DIR/launcher/pellucardclient" >"$T/launcher.log" 2>&1 &
  LAUNCHER_PID=$!
  PIDS+=("$LAUNCHER_PID")
  wait_for 15 window_viewable_by_title || fail "no launcher window: $(cat "$T/launcher.log")"
  WINDOW=$(xdotool search --onlyvisible --name "^$LAUNCHER_TITLE\$" | head -n1)
}

window_viewable_by_title() { xdotool search --onlyvisible --name "^$LAUNCHER_TITLE\$"; }
window_viewable() { xwininfo -id "$WINDOW" | grep 'Map State: IsViewable' >/dev/null; }
window_hidden() { xwininfo -id "$WINDOW" 2>/dev/null | grep 'Map State: IsUnMapped' >/dev/null; }
# Listed by the window manager: what a task bar would show.
window_listed() { wmctrl -l | grep -F "$LAUNCHER_TITLE" >/dev/null; }
window_unlisted() { ! window_listed; }

# tray_icon_centre: prints "X Y" of the launcher's icon inside trayer.
tray_icon_centre() {
  local panel
  panel=$(tray_panel) || return 1
  xwininfo -tree -id "$panel" | awk '/"pellucardclient"/ {
    split($(NF-1), size, /[x+]/); split($NF, at, /\+/)
    print at[2] + int(size[1] / 2), at[3] + int(size[2] / 2); f = 1; exit }
    END { exit !f }'
}

# tray_menu_item KEYS...: opens the icon's menu and picks an item by keys.
tray_menu_item() {
  local x y
  read -r x y < <(tray_icon_centre)
  xdotool mousemove "$x" "$y" click 3
  sleep 0.5
  xdotool key "$@"
}

tray_double_click() {
  local x y
  read -r x y < <(tray_icon_centre)
  xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
}

# wait_exit PID SECONDS: waits for the process to end; its status is then
# in EXIT_STATUS.
wait_exit() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "process $pid still runs after ${limit}s"
  EXIT_STATUS=0
  wait "$pid" || EXIT_STATUS=$?
}

# pixel_at X Y: the screen's colour there, as ImageMagick's srgb(r,g,b).
pixel_at() {
  import -window root "$T/screen.png"
  /usr/bin/convert "$T/screen.png" -format "%[pixel:p{$1,$2}]" info:
}
