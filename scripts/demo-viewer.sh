#!/usr/bin/env bash
# The viewer alone: panoview shows a local TigerVNC Xvnc desktop. With a
# usable X display the window opens there (close it to end the demo);
# without one the viewer runs under Xvfb and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
export SOURCE_DIR=$PWD BUILD_DIR=${BUILD_DIR:-$PWD/build}
source tests/lib/common.sh
source tests/viewer/viewer_lib.sh
[[ -x $PANOVIEW ]] || fail "build first: $PANOVIEW is missing"

has_display=false
if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then has_display=true; fi
viewer_display=${DISPLAY:-}

# The remote desktop: a clock, eyes, a logo and a terminal with a greeting.
echo demo1234 | vncpasswd -f >"$T/passwd"
start_xvnc 1024x700 -SecurityTypes VncAuth -PasswordFile "$T/passwd" -desktop "Corvelline demo"
on_xvnc xsetroot -solid '#2a4d69'
on_xvnc spawn xclock -geometry 180x180+40+40 -update 1
on_xvnc spawn xeyes -geometry 200x120+260+60
on_xvnc spawn xlogo -geometry 160x160+500+40
on_xvnc spawn xterm -geometry 80x16+40+300 -e bash -c \
  'echo "Hello from the remote desktop, shown by panoview."; echo "Type here."; exec bash'
sleep 1

if $has_display; then
  export DISPLAY=$viewer_display
  echo "panoview 127.0.0.1:$RFB_PORT: close its window to end the demo."
  "$PANOVIEW" "127.0.0.1:$RFB_PORT" demo1234
  exit 0
fi

start_xvfb 1280x800x24
start_panoview "127.0.0.1:$RFB_PORT" demo1234
wait_window Corvelline
xdotool mousemove --window "$WID" 600 500
sleep 3
shot=${DEMO_SCREENSHOT:-/tmp/panoview-demo.png}
xwd -silent -root | "$CONVERT" xwd:- "$shot"
python3 "$XTOOL" close "$WID"
wait_exit 10
echo "No X display: panoview ran under Xvfb. Screenshot: $shot"
