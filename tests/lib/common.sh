# Shared helpers for the shell tests that run real servers on loopback.
# Source it; every server started through here is stopped on exit.

set -euo pipefail
# The tests' Python scripts use Debian's python3 and the packages that
# scripts/setup.sh installs for it. Another python3 earlier on the path, such
# as a version manager's shim, may lack them, and a shim's start took seconds
# on a busy machine.
PATH=/usr/bin:$PATH
# Under pipefail, `cmd | grep -q` fails when grep has its match and quits
# before cmd has written the rest (cmd dies of SIGPIPE): tests let grep read
# everything (`grep ... >/dev/null`) instead.
T=$(mktemp -d)
PIDS=()

# A server that does not end on TERM within five seconds is killed.
cleanup() {
  local pid i
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for ((i = 0; i < 100; i++)); do
    any_running "${PIDS[@]}" || break
    sleep 0.05
  done
  for pid in "${PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  keep_sanitizer_reports
  rm -rf "$T"
}

# In the sanitizer build, a report that went to a program's kept error stream
# outlives the scratch folder (tests/lib/sanitizer_reports.sh reads it).
keep_sanitizer_reports() {
  [[ -n ${SANITIZER_REPORTS:-} && -d $SANITIZER_REPORTS ]] || return 0
  local file
  grep -rlI -D skip -E 'runtime error:|ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer' "$T" 2>/dev/null |
    while read -r file; do
      cp "$file" "$SANITIZER_REPORTS/kept.$$.$(basename "$file")"
    done || true
}

any_running() {
  local pid
  for pid; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}
trap cleanup EXIT

# fail TEXT: ends the test. A test may define on_failure, which then says
# on standard error what it can of the state things were left in.
fail() {
  echo "FAIL: $*" >&2
  if [[ -z ${FAILING:-} ]] && declare -F on_failure >/dev/null; then
    FAILING=1
    on_failure >&2 || true
  fi
  exit 1
}

# last_words LOG: the last lines that a server wrote to its log, for a
# failure that it may explain.
last_words() { echo; tail -n 8 "$1" 2>/dev/null; }

# stacks PID: each thread of a running program, where it waits.
stacks() {
  [[ -d /proc/$1 ]] || return 0
  echo "--- threads of $1 ($(cat "/proc/$1/comm" 2>/dev/null))"
  local t
  for t in /proc/"$1"/task/*; do
    echo "$(basename "$t") $(cat "$t/comm" 2>/dev/null) waits in $(cat "$t/wchan" 2>/dev/null)"
  done
  if command -v gdb >/dev/null; then
    timeout 30 gdb -batch -p "$1" -ex "thread apply all bt 25" 2>/dev/null | grep -E '^(Thread|#)'
  fi
}

# need_root WHAT: a test that makes machine accounts, runs CUPS or makes a
# network namespace is skipped (CTest's SKIP_RETURN_CODE) unless run as root.
SKIP_STATUS=77
need_root() {
  ((EUID == 0)) && return 0
  echo "SKIP: $* needs root"
  exit $SKIP_STATUS
}

# own_network: in a test's own network namespace (`unshare -n -m`):
# loopback up, and a folder of its own for X sockets. X servers started with
# -displayfd write no lock file, so without it the servers inside would take
# the display numbers of those outside and replace, then remove, their socket
# files.
own_network() {
  ip link set lo up
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 x11-sockets /tmp/.X11-unix
}

# build_setting NAME: the value of a setting of the build under test.
build_setting() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }

# spawn CMD...: runs CMD in the background and remembers it for cleanup.
spawn() { "$@" & PIDS+=($!); }

# No X client of a test waits for ever: a query ends after 20 s, and the wait
# around it asks again or fails.
xdotool() { timeout 20 xdotool "$@"; }
xwininfo() { timeout 20 xwininfo "$@"; }
xprop() { timeout 20 xprop "$@"; }
xwd() { timeout 20 xwd "$@"; }

# v6_first_hosts: the path of an /etc/hosts as Debian's installer writes it,
# in which localhost resolves to ::1 before 127.0.0.1, where the tests'
# servers listen. Tests mount it over /etc/hosts in a mount namespace of
# their own and say so in PELLUCARD_TEST_V6_FIRST_HOSTS.
v6_first_hosts() {
  printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n' >"$T/hosts.v6-first"
  echo "$T/hosts.v6-first"
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# wait_port PORT [SECONDS]: waits until something listens on 127.0.0.1:PORT.
wait_port() {
  local port=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    port_open "$port" && return 0
    sleep 0.05
  done
  fail "nothing listens on port $port after ${limit}s"
}
port_open() { (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; }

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
# Every X server of the tests runs with -noreset: by default a server resets
# when its last client leaves, and drops a client that connects meanwhile.
# SDL then fell back to its offscreen driver and GTK failed to start, now and
# then, whenever a test's clients came and went one after another.
start_xvfb() {
  local geometry=${1:-1280x1024x24} display
  display=$(mktemp "$T/xvfb.display.XXXXXX")
  spawn Xvfb -displayfd 7 -noreset -screen 0 "$geometry" -nolisten tcp 7>"$display"
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s $display ]] && break
    sleep 0.05
  done
  [[ -s $display ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$display")"
}

# double_click_time MS: the double-click time of the GTK programs that the
# test starts from now on. The launcher's button ignores a click that comes
# sooner than that after its meaning changed: tests that press it as soon as
# it shows its state set 0.
double_click_time() {
  local config=$T/gtk-settings-$1
  mkdir -p "$config/gtk-3.0"
  printf '[Settings]\ngtk-double-click-time = %s\n' "$1" >"$config/gtk-3.0/settings.ini"
  export XDG_CONFIG_HOME=$config
}
