# The real launcher against the stand-in service with its real desktop
# (Xvnc behind websockify and the TLS front) and the real viewer, under
# Xvfb, with xdotool at the keyboard and the accessibility bus reading the
# window's texts. The launcher's service addresses are build settings, so a
# test runs in a network namespace of its own, where the stand-in service
# can take the settings' port without meeting other tests.
#
# Source it first thing: as root it runs the test again inside that
# namespace (a test without root is skipped), and there it sources
# common.sh, starts the service, the display and no CUPS, and defines the
# helpers below.
((EUID == 0)) || { echo "SKIP: a network namespace needs root"; exit 77; }
# The accessibility bus keeps its socket in the user's runtime folder, which
# tests running at the same time would share: this one gets its own.
if [[ -z ${SIGNED_IN_NETNS:-} ]]; then
  runtime=$(mktemp -d)
  status=0
  unshare -n -m --propagation private env SIGNED_IN_NETNS=1 XDG_RUNTIME_DIR="$runtime" \
    dbus-run-session -- bash "$0" "$@" || status=$?
  rm -rf "$runtime"
  exit $status
fi
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
source "$SOURCE_DIR/tests/lib/cupsd.sh"
source "$SOURCE_DIR/tests/lib/devstack.sh"
own_network
unset SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY http_proxy all_proxy ALL_PROXY NO_AT_BRIDGE
A11Y=$SOURCE_DIR/tests/launcher/lib/a11y.py

# The display and the rest start while the service comes up.
devstack_begin_as_built --desktop
# The viewer checks the front's certificate through OpenSSL's default paths.
export SSL_CERT_FILE=$BUILT_CA

# The build's installation folder, from which the launcher finds its programs
# wherever it is started.
install=$BUILD_DIR/launcher
cupsd_none
start_xvfb 1700x900x24
double_click_time 0
devstack_ready
XVNC_DISPLAY=$DEVSTACK_DESKTOP_DISPLAY
cd /

LAUNCHER_TITLE='Pellucard Corvelline 3.0.3'
# xdotool can wait for ever on a display that another client holds up.
launcher_window() { timeout 5 xdotool search --name "^$LAUNCHER_TITLE\$" | head -n1; }
# shows STATE: the window's "desktop|printer|button|enabled" is STATE.
shows() { [[ $(/usr/bin/python3 "$A11Y" state 2>/dev/null) == "$1" ]]; }
# expect_state STATE: waits until the window shows STATE; STATE_SEEN is then
# the time it was seen, in microseconds.
expect_state() {
  local shown
  shown=$(/usr/bin/python3 "$A11Y" wait "$1" 30 2>&1) || fail "the window shows '$shown', not '$1'"
  STATE_SEEN=${EPOCHREALTIME/[.,]/}
}
IDLE="Not Connected|Not Connected|Connect|enabled"

# start_launcher: with LAUNCHER_PRELOAD set, the launcher alone gets that
# library preloaded. It is started as from a desktop or a terminal, not
# ignoring SIGINT as a shell's background job would.
start_launcher() {
  env --default-signal=INT LD_PRELOAD="${LAUNCHER_PRELOAD:-}" "$BUILD_DIR/launcher/pellucardclient" \
    >>"$T/launcher.log" 2>&1 &
  LAUNCHER_PID=$!
  PIDS+=("$LAUNCHER_PID")
  wait_for 20 launcher_window || fail "no launcher window: $(cat "$T/launcher.log")"
  LAUNCHER=$(launcher_window)
  expect_state "$IDLE"
}

stop_launcher() {
  kill "$LAUNCHER_PID"
  wait "$LAUNCHER_PID" 2>/dev/null || true
}

launcher_ended() { ! kill -0 "$LAUNCHER_PID" 2>/dev/null; }

# click X Y: inside the launcher's window.
click() { xdotool mousemove --window "$LAUNCHER" "$1" "$2" click 1; }

# fill_in USER PASSWORD: types them into the window's fields, a run of
# xdotool each (a type ends a run): each program's start costs on a busy
# machine.
fill_in() {
  xdotool mousemove --window "$LAUNCHER" 250 146 click 1 key ctrl+a BackSpace type --delay 20 "$1"
  xdotool mousemove --window "$LAUNCHER" 250 172 click 1 key ctrl+a BackSpace type --delay 20 "$2"
}

sign_in() {
  fill_in "$1" "$2"
  click 255 307
}

# A message box's caption is its window's title.
has_caption() { xwininfo -root -tree | grep -F "\"$1\": (" >/dev/null; }

# expect_box CAPTION TEXT: that message box is shown.
expect_box() {
  wait_for 20 has_caption "$1" || fail "no box '$1': $(/usr/bin/python3 "$A11Y" boxes)"
  local text
  text=$(/usr/bin/python3 "$A11Y" boxes)
  [[ $text == "$2" ]] || fail "the box '$1' says '$text', not '$2'"
}

close_boxes() { /usr/bin/python3 "$A11Y" ok 10 || fail "a box stayed"; }

# Only the viewer of this launcher: other tests may run one from the same folder.
viewer_pid() { pgrep -P "$LAUNCHER_PID" -f "^$install/panoview/panoview " | head -n1; }
viewer_gone() { [[ -z $(viewer_pid) ]]; }

# connect: signs in and waits for the viewer's picture of the desktop.
connect() {
  sign_in "jo.user@example.com" "pass word"
  expect_state "Connected|Not Connected|Disconnect|enabled"
  wait_for 20 viewer_pid || fail "no viewer: $(cat "$T/launcher.log")"
  PV_PID=$(viewer_pid)
  wait_window Corvelline
  # Beside the launcher, which stays in reach of the pointer.
  xdotool windowmove "$WID" 600 0
}
