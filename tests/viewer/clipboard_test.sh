#!/usr/bin/env bash
# The clipboard both ways between the viewer's display and Xvnc's, with the
# two options set; with them unset nothing moves.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24
start_xvnc 640x480 -SecurityTypes None
on_xvnc spawn vncconfig -nowin

# offer TEXT: makes TEXT the clipboard of $DISPLAY, served by a tracked xclip.
offer() {
  printf '%s' "$1" >"$T/offer"
  spawn xclip -quiet -selection clipboard -i "$T/offer" 2>/dev/null
  wait_for 10 holds "$1" || fail "xclip did not take the clipboard"
}
# holds TEXT: the clipboard of $DISPLAY holds exactly TEXT.
holds() { [[ $(xclip -o -selection clipboard 2>/dev/null) == "$1" ]]; }
server_holds() { DISPLAY=$XVNC_DISPLAY holds "$1"; }
# nudge: an event for the viewer's loop.
nudge() { xdotool mousemove --window "$WID" $((RANDOM % 100 + 10)) 20; }

start_panoview -clipboard-to-server -clipboard-from-server "127.0.0.1:$RFB_PORT"
wait_window Corvelline

DISPLAY=$XVNC_DISPLAY offer 'from the server é'
wait_for 10 holds 'from the server é' || fail "server text not on the local clipboard"

# Local texts, and what of them the standard cut text carries. Each goes
# without an event for the viewer after the copy.
while IFS='|' read -r copied arrives; do
  offer "$copied"
  wait_for 20 server_holds "$arrives" || fail "'$copied' not on the server's clipboard as '$arrives'"
done <<'EOF'
to the server ü|to the server ü
Don’t – “quoted” €|Don?t ? ?quoted? ?
EOF
python3 "$XTOOL" close "$WID"
wait_exit 20

# Without the options.
start_panoview "127.0.0.1:$RFB_PORT"
wait_window Corvelline
# Each wait gives a sync that must not happen time enough.
offer 'local only'
nudge
sleep 2
nudge
sleep 1
server_holds 'local only' && fail "the local text reached the server"
DISPLAY=$XVNC_DISPLAY offer 'server only'
sleep 2
holds 'local only' || fail "the server's text reached the local clipboard"
python3 "$XTOOL" close "$WID"
wait_exit 20
expect_status 0
echo "clipboard: all passed"
