# Shared helpers for the shell tests that run real servers on loopback.
# Source it; every server started through here is stopped on exit.

set -euo pipefail
T=$(mktemp -d)
PIDS=()

cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# spawn CMD...: runs CMD in the background and remembers it for cleanup.
spawn() { "$@" & PIDS+=($!); }

# free_port: a TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# wait_port PORT [SECONDS]: waits until something listens on 127.0.0.1:PORT.
wait_port() {
  local port=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && return 0
    sleep 0.05
  done
  fail "nothing listens on port $port after ${limit}s"
}

# wait_for SECONDS CMD...: retries CMD until it succeeds or time runs out.
wait_for() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 10; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# start_xvfb [WxHxD]: starts an Xvfb on a free display and exports DISPLAY.
start_xvfb() {
  local geometry=${1:-1280x1024x24}
  spawn Xvfb -displayfd 7 -screen 0 "$geometry" -nolisten tcp 7>"$T/xvfb.display"
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s "$T/xvfb.display" ]] && break
    sleep 0.05
  done
  [[ -s "$T/xvfb.display" ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$T/xvfb.display")"
}
