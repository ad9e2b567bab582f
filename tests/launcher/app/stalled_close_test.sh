#!/usr/bin/env bash
# Closing the real launcher while what it waits for stalls: the stand-in
# service at one place, or the printing host (tests/launcher/lib/signed_in.sh).
# Each place is a test of its own, so that they run side by side.
# Usage: stalled_close_test.sh broker|web-proxy|version-file|printing-host
stalled=$1
source "$SOURCE_DIR/tests/launcher/lib/signed_in.sh"

# A service that stalls, at the broker, at the web proxy or with the version
# file: the window stays closable, and closing it ends the launcher at once
# and cleanly, also when the program is held inside its exit (the test aid),
# where a thread still running would meet what the exit has freed.
cc -shared -fPIC -o "$T/hold_exit.so" "$SOURCE_DIR/tests/launcher/lib/hold_exit.c" ||
  fail "the test aid does not build"
# A sanitizer's runtime would refuse to come after the aid.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
# close_while_waiting_at PATH [USER]: with USER, signs in first.
close_while_waiting_at() {
  : >"$DEVSTACK_REQUESTS"
  printf '{"%s": {"status": 200, "body": "{}", "delay": 50}}' "$1" >"$DEVSTACK_REPLIES"
  LAUNCHER_PRELOAD=$T/hold_exit.so start_launcher
  [[ -n ${2:-} ]] && sign_in "$2" "pass word"
  wait_for 20 grep -qF "\"path\": \"$1\"" "$DEVSTACK_REQUESTS" || fail "no request reached $1"
  python3 "$XTOOL" close "$LAUNCHER"
  wait_for 12 launcher_ended || fail "the launcher still runs 12 s after a close while $1 stalled"
  local status=0
  wait "$LAUNCHER_PID" || status=$?
  [[ $status == 0 ]] || fail "the launcher ended with status $status after a close while $1 stalled"
}
for ((round = 1; round <= 5; round++)); do
  case $stalled in
    broker) close_while_waiting_at /session/start/ jo.user@example.com ;;
    web-proxy) close_while_waiting_at /session/https/127.0.0.1/9997 jo.user@example.com ;;
    version-file) close_while_waiting_at /downloads/pellucard-client-version.txt ;;
    *) break ;;
  esac
done
[[ $stalled == printing-host ]] || {
  echo "stalled close: closable while the $stalled stalls"
  exit 0
}

# A printer is chosen, and the printing host takes the connection and never
# answers: a close while the printing worker waits for it ends the launcher
# at the exit's bound (10 s), well before the 20 s that the test allows.
cupsd_start
cupsd_printer Desk
lpadmin -d Desk || fail "lpadmin -d Desk"
print_host=$(build_setting PELLUCARD_PRINT_HOST)
[[ $print_host =~ ^localhost:([0-9]+)$ ]] || fail "the printing host is $print_host"
spawn python3 -c '
import socket, sys
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
print("listening", flush=True)
held = []
while True:
    held.append(listener.accept()[0])
    print("accepted", flush=True)
' "${BASH_REMATCH[1]}" >"$T/silent_host.log"
wait_for 10 grep -q listening "$T/silent_host.log" || fail "the silent printing host does not listen"
LAUNCHER_PRELOAD=$T/hold_exit.so start_launcher
sign_in "jo.user@example.com" "pass word"
expect_state "Connected|Connecting...|Disconnect|enabled"
wait_for 20 grep -q accepted "$T/silent_host.log" || fail "the printing worker did not reach its host"
python3 "$XTOOL" close "$LAUNCHER"
wait_for 20 launcher_ended || fail "the launcher still runs 20 s after a close while the printing host was silent"
status=0
wait "$LAUNCHER_PID" || status=$?
[[ $status == 0 ]] || fail "the launcher ended with status $status after a close while the printing host was silent"
echo "stalled close: closable while the printing host stalls"
