#!/usr/bin/env bash
# Runs the failed tests of a CTest run again, alone and at most twice, when every one
# of them is a test whose programs talk to an Xvfb: under a full parallel run
# an X client now and then stalls in its connection set-up, with its request
# unread by the server (seen with xdotool, the viewer and the launcher's
# toolkit alike), and the test then times out. Any other failure stands.
# Usage: rerun_x_stalls.sh BUILD_DIR
set -euo pipefail
failed_log=$1/Testing/Temporary/LastTestsFailed.log
[[ -s $failed_log ]] || exit 1
x_tests=" installation launcher_connection launcher_session_secrets desktop_programs_test
  print_jobs_test launcher_update_offer launcher_window launcher_program demo_run
  viewer_startup_test viewer_startup_failures_test viewer_picture_test viewer_input_test
  viewer_resize_test viewer_clipboard_test viewer_ends_test viewer_x11vnc_test
  viewer_continuous_updates_test viewer_fullscreen_test ws_picture_test "
failed=()
while IFS=: read -r _ name; do
  [[ $x_tests == *[[:space:]]"$name"[[:space:]]* ]] || {
    echo "$name failed, and it is not a test of an X client: no rerun" >&2
    exit 1
  }
  failed+=("$name")
done <"$failed_log"
echo "Rerunning, alone (at most twice), the X client tests that failed: ${failed[*]}" >&2
regex=$(printf '^%s$|' "${failed[@]}")
cd "$1" && ctest --output-on-failure --repeat until-pass:2 -R "${regex%|}"
