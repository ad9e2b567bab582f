#!/usr/bin/env bash
# The whole flow on this machine: the stand-in service with its remote
# desktop (devstack/), and the built launcher signing in to it. The build's
# launcher/ folder is an installation folder: the launcher finds the viewer,
# ssh and the drive scripts there.
#
# With a display the launcher opens there: sign in with any user ID and
# password, and the remote desktop opens in the viewer. Without one the
# demo signs in by itself under Xvfb and saves a screenshot of the remote
# desktop in the viewer (first argument, default build/demo-desktop.png).
# BUILD_DIR names another build folder than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${BUILD_DIR:-build}")
for program in "$build/launcher/pellucardclient" "$build/viewer/panoview"; do
  [[ -x $program ]] || { echo "demo: $program is missing; run scripts/demo.sh" >&2; exit 1; }
done
shot=$(realpath -m "${1:-$build/demo-desktop.png}")

setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
broker_url=$(setting PELLUCARD_BROKER_URL)
ca=$(setting PELLUCARD_CA_BUNDLE)
if [[ ! $broker_url =~ ^https://localhost:([0-9]+)/ ]]; then
  echo "demo: the build's service is $broker_url, not the stand-in service" >&2
  exit 1
fi
port=${BASH_REMATCH[1]}

T=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash "$root/devstack/stop.sh" --dir "$T/devstack" || true
  rm -rf "$T"
}
trap cleanup EXIT

bash devstack/start.sh --dir "$T/devstack" --certs "$(dirname "$ca")" --port "$port" --desktop \
  >/dev/null
# The viewer checks the service's certificate through OpenSSL's default paths.
export SSL_CERT_FILE=$ca

launcher=$build/launcher/pellucardclient

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  echo "The launcher is open: sign in with any user ID and password."
  echo "Close its window to end the demo."
  "$launcher"
  exit 0
fi

Xvfb -displayfd 7 -noreset -screen 0 1700x900x24 -nolisten tcp 7>"$T/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $T/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$T/display")" NO_AT_BRIDGE=1

# wait_window NAME: the id of the first window of that exact name.
wait_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n1) && [[ -n $id ]] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "demo: no window named $1" >&2
  return 1
}

"$launcher" >"$T/launcher.log" 2>&1 &
pids+=($!)
window=$(wait_window 'Pellucard Corvelline 3.0.3')
sleep 1
xdotool mousemove --window "$window" 250 146 click 1 type --delay 20 "demo.user@example.com"
xdotool mousemove --window "$window" 250 172 click 1 type --delay 20 "demo password"
xdotool mousemove --window "$window" 255 307 click 1
viewer=$(wait_window Corvelline) || { cat "$T/launcher.log" >&2; exit 1; }
xdotool windowmove "$viewer" 600 0
sleep 3
mkdir -p "$(dirname "$shot")"
xwd -silent -id "$viewer" | /usr/bin/convert xwd:- "$shot"
echo "The remote desktop in the viewer: $shot"

# Disconnect, and the launcher's window is idle again.
xdotool mousemove --window "$window" 255 307 click 1
for _ in $(seq 100); do xdotool search --name '^Corvelline$' >/dev/null 2>&1 || break; sleep 0.1; done
