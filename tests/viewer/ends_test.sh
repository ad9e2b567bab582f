#!/usr/bin/env bash
# How a connected viewer ends: the server closing ends it with status 0 and
# no box; a protocol error shows the box "Error" first, then status 0; a
# close or SIGTERM ends it while the box is up.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
start_xvfb 1280x1024x24

start_xvnc 640x480 -SecurityTypes None
xvnc_pid=${PIDS[-1]}
start_panoview "127.0.0.1:$RFB_PORT"
wait_window Corvelline
kill "$xvnc_pid"
wait_exit 20  # a box would hold the viewer until someone closed it
expect_status 0
[[ -z $(box_window Error) ]] || fail "server closing showed a box"

# start_failing_viewer: a viewer whose server sends a message type that RFB
# does not have; it shows the box.
start_failing_viewer() {
  rm -f "$T/fake.port"
  spawn python3 "$SOURCE_DIR/tests/viewer/tools/fake_rfb_server.py" "$T/fake.port" 04
  wait_for 10 test -s "$T/fake.port" || fail "the scripted server did not start"
  start_panoview "127.0.0.1:$(cat "$T/fake.port")"
  wait_window Corvelline
  wait_for 10 has_box Error || fail "no error box"
}

start_failing_viewer
kill -0 "$PV_PID" || fail "the viewer did not wait for the box"
close_box "$(box_window Error)"
wait_exit 20
expect_status 0

# A close of the window and SIGTERM (a session manager's, at logout) end the
# viewer while its box is up, with the status of any close.
start_failing_viewer
python3 "$XTOOL" close "$WID"
wait_exit 10
expect_status 0
start_failing_viewer
kill -TERM "$PV_PID"
wait_exit 10
expect_status 0
wait_for 10 bash -c '! xwininfo -root -tree | grep -q "\"Error\":"' || fail "the box outlived the viewer"

# The box goes with the viewer, also when it is killed (as the launcher's
# Disconnect does).
start_failing_viewer
kill -9 "$PV_PID"
wait_exit 20
wait_for 10 bash -c '! xwininfo -root -tree | grep -q "\"Error\":"' || fail "the box outlived the viewer"
echo "ends: all passed"
