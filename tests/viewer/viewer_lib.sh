# Helpers for the viewer's tests against real servers. Source after
# tests/lib/common.sh; start_xvfb sets DISPLAY to the viewer's display.

PANOVIEW=$BUILD_DIR/viewer/panoview
XTOOL=$SOURCE_DIR/tests/viewer/tools/xtool.py
CONVERT=/usr/bin/convert
COMPARE=/usr/bin/compare

# start_xvnc GEOMETRY ARGS...: starts TigerVNC's Xvnc on a free display and
# a free port; sets XVNC_DISPLAY and RFB_PORT.
start_xvnc() {
  local geometry=$1
  shift
  RFB_PORT=$(free_port)
  spawn Xvnc -displayfd 8 -noreset -geometry "$geometry" -depth 24 -rfbport "$RFB_PORT" \
    -localhost -nolisten tcp -UseBlacklist=0 "$@" 8>"$T/xvnc.display" 2>>"$T/xvnc.log"
  wait_for 10 test -s "$T/xvnc.display" || fail "Xvnc did not start: $(last_words "$T/xvnc.log")"
  XVNC_DISPLAY=":$(head -n1 "$T/xvnc.display")"
  wait_port "$RFB_PORT"
}

# start_relay: starts tools/rfb_relay.py in front of Xvnc, which logs the
# viewer's messages to $T/sent.log; sets RELAY_PORT.
start_relay() {
  spawn python3 "$SOURCE_DIR/tests/viewer/tools/rfb_relay.py" "$T/relay.port" "$RFB_PORT" \
    "$T/sent.log"
  wait_for 10 test -s "$T/relay.port" || fail "the relay did not start"
  RELAY_PORT=$(cat "$T/relay.port")
}
# start_xtightvnc GEOMETRY ARGS...: starts TightVNC's Xtightvnc, which knows
# neither -displayfd nor -noreset: on the first display that has no lock file
# and no socket and that it then takes. Only a display that another server
# took meanwhile is worth another try; any other end fails with the server's
# own words. One X client stays connected to it throughout, so that it never
# resets as its last client leaves. Sets XVNC_DISPLAY and RFB_PORT.
start_xtightvnc() {
  local geometry=$1 n pid log
  shift
  RFB_PORT=$(free_port)
  for ((n = 200; n < 260; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    log=$T/xtightvnc.$n.log
    Xtightvnc ":$n" -geometry "$geometry" -depth 24 -rfbport "$RFB_PORT" -localhost \
      -nolisten tcp "$@" 2>"$log" &
    pid=$!
    PIDS+=("$pid")
    wait_for 10 listens_or_gone "$pid" || fail "Xtightvnc did not start: $(last_words "$log")"
    kill -0 "$pid" 2>/dev/null && break
    grep -E 'Server is already active|server already running' "$log" >/dev/null ||
      fail "Xtightvnc ended: $(last_words "$log")"
  done
  ((n < 260)) || fail "no free display for Xtightvnc"
  XVNC_DISPLAY=":$n"
  spawn env xprop -display "$XVNC_DISPLAY" -root -spy >/dev/null
  wait_for 10 xdpyinfo -display "$XVNC_DISPLAY" ||
    fail "Xtightvnc takes no X client: $(last_words "$log")"
}
listens_or_gone() { ! kill -0 "$1" 2>/dev/null || (exec 3<>/dev/tcp/127.0.0.1/"$RFB_PORT"); }

# viewer_state: where the viewer stood, for a failed test: its messages, its
# threads, what its X connection had queued either way, and which X servers
# listen.
on_failure() { viewer_state; }
viewer_state() {
  echo "--- panoview's standard error"
  cat "$T/pv.err" 2>/dev/null
  [[ -n ${PV_PID:-} ]] && stacks "$PV_PID"
  echo "--- X sockets (receive and send queues), then the X servers listening (DISPLAY=${DISPLAY:-})"
  ss -xp 2>/dev/null | grep -E 'X11-unix|panoview|Xvfb' | head -n 40
  ss -xlp 2>/dev/null | grep -E 'X11-unix' | head -n 10
}

# on_xvnc CMD...: runs CMD against the Xvnc display.
on_xvnc() { DISPLAY=$XVNC_DISPLAY "$@"; }

# start_line_terminal: an xterm on the Xvnc display, in a UTF-8 locale, that
# writes each line it is given to $T/typed.
start_line_terminal() {
  on_xvnc spawn env LC_ALL=C.UTF-8 xterm -geometry 40x5+0+0 -e sh -c "cat >'$T/typed'"
  wait_for 10 test -e "$T/typed" || fail "xterm did not start"
  TYPED_LINES=0
}

# point_at_terminal: the server's pointer over the terminal, through the
# viewer's window, which gives the terminal the keyboard.
point_at_terminal() {
  xdotool mousemove --window "$WID" 60 30
  wait_for 10 server_pointer_at_terminal || fail "the server's pointer did not follow"
}
server_pointer_at_terminal() { on_xvnc xdotool getmouselocation | grep 'x:60 y:30' >/dev/null; }

# expect_lines WHAT LINE...: the terminal's next lines are these; WHAT says
# what was typed.
expect_lines() {
  local what=$1 want got
  shift
  for want; do
    TYPED_LINES=$((TYPED_LINES + 1))
    wait_for 20 has_lines "$TYPED_LINES" || fail "no line $TYPED_LINES came of: $what"
    got=$(sed -n "${TYPED_LINES}p" "$T/typed")
    [[ $got == "$want" ]] || fail "$what typed '$got', not '$want'"
  done
}
has_lines() { (($(wc -l <"$T/typed") >= $1)); }

# expect_no_key_held: the Xvnc server soon holds no key down.
expect_no_key_held() {
  wait_for 10 no_key_held || fail "keys held on the server: $(on_xvnc python3 "$XTOOL" keys)"
}
no_key_held() { [[ -z $(on_xvnc python3 "$XTOOL" keys) ]]; }

# start_panoview ARGS...: starts the viewer on $DISPLAY, output in
# $T/pv.out and $T/pv.err; sets PV_PID.
start_panoview() {
  "$PANOVIEW" "$@" >"$T/pv.out" 2>"$T/pv.err" &
  PV_PID=$!
  PIDS+=("$PV_PID")
}

# wait_window TITLE [SECONDS]: waits for a window of that exact name to be shown; sets
# WID. A window has its name before it is mapped, and what is sent to it
# before then is lost.
wait_window() {
  local i limit=${2:-30}
  WID=
  for ((i = 0; i < limit * 10; i++)); do
    WID=$(xdotool search --name "^$1\$" 2>/dev/null | head -n1) && [[ -n $WID ]] &&
      viewable "$WID" && return 0
    kill -0 "$PV_PID" 2>/dev/null || fail "panoview ended early: $(cat "$T/pv.err")"
    sleep 0.1
  done
  fail "no window named $1"
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null; }

# wait_exit SECONDS: waits for panoview to end; sets PV_STATUS.
wait_exit() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    if ! kill -0 "$PV_PID" 2>/dev/null; then
      PV_STATUS=0
      wait "$PV_PID" || PV_STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  fail "panoview still runs after $1 s"
}

# expect_status N: panoview has ended with status N (see wait_exit).
expect_status() {
  ((PV_STATUS == $1)) || fail "panoview ended with status $PV_STATUS, not $1: $(cat "$T/pv.err")"
}

# window_size WID: prints WIDTHxHEIGHT.
window_size() {
  xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# box_window TITLE: prints the id of a message box with that title, if any.
box_window() {
  xwininfo -root -tree | awk -v t="\"$1\":" '$2 == t {print $1; exit}'
}

# has_box TITLE: true while such a box is shown.
has_box() { [[ -n $(box_window "$1") ]]; }

# close_box BOX_ID: closes the message box as a user would: focus on it (the
# viewer's window may hold the focus), then Return.
close_box() {
  xdotool windowfocus "$1"
  sleep 0.2
  xdotool key Return
}

# snapshot_viewer FILE / snapshot_xvnc FILE: the viewer window's picture and
# the whole Xvnc screen, as PNG.
snapshot_viewer() { xwd -silent -id "$WID" | "$CONVERT" xwd:- "$1"; }
snapshot_xvnc() { on_xvnc xwd -silent -root | "$CONVERT" xwd:- "$1"; }

# pixels_apart A B FUZZ: prints how many pixels differ by more than FUZZ.
pixels_apart() {
  { "$COMPARE" -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 || true; } | awk '{print int($1)}'
}

# wait_same_picture SECONDS FUZZ MAXPIXELS: waits until the viewer shows what
# Xvnc shows, within the tolerance: the server's desktop from the window's
# top left corner, black where the window reaches beyond it, cut where the
# window is smaller.
wait_same_picture() {
  local i apart=
  for ((i = 0; i < $1 * 2; i++)); do
    on_xvnc xwd -silent -root |
      "$CONVERT" xwd:- -background black -extent "$(window_size "$WID")" "$T/xvnc.png"
    snapshot_viewer "$T/viewer.png"
    apart=$(pixels_apart "$T/xvnc.png" "$T/viewer.png" "$2")
    ((apart <= $3)) && return 0
    sleep 0.5
  done
  cp "$T/xvnc.png" "$T/viewer.png" "${FAILED_PICTURES:-/tmp}/" 2>/dev/null || true
  fail "viewer and Xvnc differ in $apart pixels (fuzz $2)"
}

# requests_within LOG W H [FROM]: every update request and continuous-updates
# area that a relay's LOG holds from line FROM on lies within a W x H desktop;
# otherwise prints those that do not and fails.
requests_within() {
  awk -v w="$2" -v h="$3" -v from="${4:-1}" '
    NR >= from && ($1 == 3 || $1 == 150) && ($3 + $5 > w || $4 + $6 > h) { bad = bad $0 "; " }
    END { if (bad) { print bad; exit 1 } }' "$1"
}
