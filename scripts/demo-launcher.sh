#!/usr/bin/env bash
# Shows the launcher's window with the machine's printers. On a display it
# runs until the window is closed; without one it runs on a private Xvfb
# with a tray and saves a screenshot (first argument, default
# build/demo-launcher.png).
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/launcher/pellucardclient
if [[ ! -x $program ]]; then
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target pellucardclient -j4
fi

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$program"
fi

shot=$(realpath -m "${1:-build/demo-launcher.png}")
T=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT

Xvfb -displayfd 7 -noreset -screen 0 800x600x24 -nolisten tcp 7>"$T/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $T/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$T/display")" NO_AT_BRIDGE=1
trayer --edge bottom --align right --widthtype pixel --width 100 --heighttype pixel --height 30 \
  >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
"$program" &
pids+=($!)
for _ in $(seq 150); do
  xdotool search --onlyvisible --name '^Pellucard Corvelline' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
mkdir -p "$(dirname "$shot")"
import -window root "$shot"
echo "The launcher's window: $shot"
