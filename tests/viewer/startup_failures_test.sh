#!/usr/bin/env bash
# Start-ups that fail end with status 2 and their reason on the error stream;
# with -debug an error box comes first.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24

# A TCP connection that fails: status 2; with -debug an error box first.
closed=$(free_port)
start_panoview "127.0.0.1:$closed"
wait_exit 20
expect_status 2
[[ -s $T/pv.err ]] || fail "refused connection: nothing on stderr"

start_panoview -debug "127.0.0.1:$closed"
wait_for 10 has_box Error || fail "no error box with -debug"
grep -q . "$T/pv.err" && fail "the error was printed before the box was closed"
close_box "$(box_window Error)"
wait_exit 20
expect_status 2
[[ -s $T/pv.err ]] || fail "-debug: nothing on stderr"

# No X display to show the window on: status 2 and the reason, before any
# connection, never a window on SDL's offscreen driver that nobody sees.
status=0
env -u DISPLAY timeout 20 "$PANOVIEW" "127.0.0.1:$closed" >"$T/pv.out" 2>"$T/pv.err" || status=$?
((status == 2)) || fail "without an X display: status $status, not 2"
grep -q "x11 not available" "$T/pv.err" || fail "without an X display: $(cat "$T/pv.err")"

# A WebSocket scheme in capitals is taken for a TCP address, which fails.
start_panoview "WS://127.0.0.1:$closed"
wait_exit 20
expect_status 2

# A bad command line: the parser's message, status 2.
start_panoview -nope
wait_exit 20
expect_status 2
grep -q "flag provided but not defined: -nope" "$T/pv.err" || fail "bad option: $(cat "$T/pv.err")"
echo "start-up failures: all passed"
