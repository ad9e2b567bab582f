#!/usr/bin/env bash
# panoview against x11vnc, a server without continuous updates, serving an
# Xvfb desktop: the picture arrives and keeps following the desktop's
# changes, typed keys reach a terminal there, and the connection lasts.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24

spawn Xvfb -displayfd 9 -noreset -screen 0 640x480x24 -nolisten tcp 9>"$T/served.display"
wait_for 10 test -s "$T/served.display" || fail "the served Xvfb did not start"
SERVED=":$(head -n1 "$T/served.display")"
RFB_PORT=$(free_port)
spawn x11vnc -display "$SERVED" -rfbport "$RFB_PORT" -localhost -nopw -forever -shared \
  -o "$T/x11vnc.log"
wait_port "$RFB_PORT"
on_served() { DISPLAY=$SERVED "$@"; }
on_failure() {
  viewer_state
  echo "--- x11vnc's log, last lines"
  tail -n 30 "$T/x11vnc.log" 2>/dev/null
}

# psnr: the viewer window's picture against the served screen, in dB.
psnr() {
  on_served xwd -silent -root | "$CONVERT" xwd:- "$T/served.png"
  xwd -silent -id "$WID" | "$CONVERT" xwd:- "$T/viewer.png"
  { "$COMPARE" -metric PSNR "$T/served.png" "$T/viewer.png" null: 2>&1 || true; } |
    awk '{print ($1 == "inf") ? 999 : int($1)}'
}

# wait_psnr SECONDS DB: waits until the viewer shows the served screen that
# closely.
wait_psnr() {
  local i got=
  for ((i = 0; i < $1 * 2; i++)); do
    got=$(psnr)
    ((got >= $2)) && echo "PSNR $got dB (at least $2)" && return 0
    sleep 0.5
  done
  fail "viewer and x11vnc's screen are $got dB apart, not $2"
}

# A flat picture with shapes and text, then a photograph over part of it.
"$CONVERT" -size 640x480 xc:'#2050a0' -fill white -draw 'rectangle 40,40 300,160' \
  -fill '#e0a020' -draw 'circle 450,300 520,340' -fill black -font DejaVu-Sans -pointsize 24 \
  -annotate +60+110 'Corvelline flat' xwd:"$T/flat.xwd"
"$CONVERT" -size 320x240 plasma:fractal -seed 3 xwd:"$T/photo.xwd"
on_served spawn xwud -in "$T/flat.xwd" -geometry +0+0
wait_for 10 bash -c "DISPLAY=$SERVED xwininfo -root -tree | grep -q xwud" || fail "xwud did not start"

# The viewer's messages are logged on their way.
spawn python3 "$SOURCE_DIR/tests/viewer/tools/rfb_relay.py" "$T/relay.port" "$RFB_PORT" \
  "$T/sent.log"
wait_for 10 test -s "$T/relay.port" || fail "the relay did not start"
start_panoview "127.0.0.1:$(cat "$T/relay.port")"
# The window comes after the handshake, which a busy x11vnc can be slow to
# answer on a loaded machine.
wait_window Corvelline 90
wait_psnr 20 40
on_served spawn xwud -in "$T/photo.xwd" -geometry +200+150
wait_psnr 20 30

# A terminal that writes what it is given to a file; keyboard focus follows
# the server's pointer, which the viewer's pointer moves over it.
on_served spawn xterm -geometry 40x10+10+10 -e sh -c "cat >'$T/typed'"
wait_for 10 test -e "$T/typed" || fail "xterm did not start"
xdotool mousemove --window "$WID" 60 60
wait_for 10 bash -c "DISPLAY=$SERVED xdotool getmouselocation | grep -q 'x:60 y:60'" ||
  fail "the server's pointer did not follow"
xdotool type 'typed into x11vnc'
xdotool key Return
wait_for 10 grep -qx 'typed into x11vnc' "$T/typed" || fail "the terminal got: $(cat "$T/typed")"

kill -0 "$PV_PID" 2>/dev/null || fail "panoview ended: $(cat "$T/pv.err")"
[[ -z $(box_window Error) ]] || fail "an error box is shown"
grep -q "closing connection" "$T/x11vnc.log" && fail "x11vnc closed the connection"
grep -q '^150 ' "$T/sent.log" && fail "continuous updates were asked of x11vnc"
grep -q '^3 1 0 0 640 480$' "$T/sent.log" || fail "no incremental request followed an update"
python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "x11vnc: all passed"
