#!/usr/bin/env bash
# The build installed into a fresh prefix: its layout, its desktop entry, and
# the installed launcher, started from /, showing its window and starting the
# installed viewer after sign-in against the stand-in service. The launcher's
# service addresses are build settings, so it runs in a network namespace of
# its own.
((EUID == 0)) || { echo "SKIP: a network namespace needs root"; exit 77; }
if [[ -z ${INSTALLATION_TEST_NETNS:-} ]]; then
  exec unshare -n -m --propagation private env INSTALLATION_TEST_NETNS=1 bash "$0" "$@"
fi
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/cupsd.sh"
source "$SOURCE_DIR/tests/lib/devstack.sh"
own_network
unset SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY http_proxy all_proxy ALL_PROXY
export NO_AT_BRIDGE=1

prefix=$T/prefix
inst=$prefix/lib/pellucard
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$T/install.log" || fail "install: $(cat "$T/install.log")"

# The layout: each path with what it must be.
while read -r kind path; do
  case $kind in
    program) [[ -f $prefix/$path && -x $prefix/$path ]] ;;
    file) [[ -f $prefix/$path && -s $prefix/$path ]] ;;
  esac || fail "$path is not an installed $kind"
done <<'LAYOUT'
program lib/pellucard/pellucardclient
program lib/pellucard/panoview/panoview
program lib/pellucard/openssh/ssh
file lib/pellucard/scripts/mapftp.sh
file lib/pellucard/scripts/mapwebdav.sh
file lib/pellucard/scripts/unmapftp.sh
file share/pellucardclient/PellucardBackgroundImage.bmp
file share/pellucardclient/corvelline48.ico
file share/applications/pellucardclient.desktop
file share/icons/hicolor/48x48/apps/pellucardclient.png
LAYOUT
[[ $(realpath "$prefix/bin/pellucardclient") == "$(realpath "$inst/pellucardclient")" ]] ||
  fail "bin/pellucardclient does not lead to the installation folder's launcher"
[[ $(realpath "$prefix/bin/panoview") == "$(realpath "$inst/panoview/panoview")" ]] ||
  fail "bin/panoview does not lead to the installed viewer"
usage=$("$prefix/bin/panoview" -help 2>&1) || true
[[ $usage == *-clipboard-to-server* ]] || fail "the installed viewer does not run: $usage"

entry=$prefix/share/applications/pellucardclient.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx "Exec=$prefix/bin/pellucardclient" "$entry" || fail "the entry starts: $(grep ^Exec= "$entry")"
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ $(/usr/bin/identify -format '%m %wx%h' "$prefix/share/icons/hicolor/48x48/apps/$icon.png") == "PNG 48x48" ]] ||
  fail "no 48x48 PNG for the entry's icon $icon"

# The installed launcher against the stand-in service on the build's port.
broker_url=$(build_setting PELLUCARD_BROKER_URL)
ca=$(build_setting PELLUCARD_CA_BUNDLE)
if [[ ! $broker_url =~ ^https://localhost:([0-9]+)/ || $(basename "$ca") != ca.pem ]]; then
  echo "the build's settings do not name the stand-in service; the layout alone was checked"
  exit 0
fi
devstack_start --certs "$(dirname "$ca")" --port "${BASH_REMATCH[1]}" --desktop
export SSL_CERT_FILE=$ca
cupsd_none
start_xvfb 1700x900x24
double_click_time 0

cd /
"$prefix/bin/pellucardclient" >"$T/launcher.log" 2>&1 &
PIDS+=($!)
launcher_window() { xdotool search --onlyvisible --name '^Pellucard Corvelline 3.0.3$' | head -n1; }
wait_for 20 launcher_window || fail "no launcher window: $(cat "$T/launcher.log")"
window=$(launcher_window)

# Its pictures come from the installation: the background's blue header.
read -r left top < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF }
  /Absolute upper-left Y/ { y = $NF } END { print x, y }')
pixel=$(import -window root -crop "1x1+$((left + 5))+$((top + 60))" txt:- | grep -o 'srgb([0-9,]*)')
[[ $pixel == "srgb(66,135,193)" ]] || fail "the window shows $pixel, not its background picture"

xdotool mousemove --window "$window" 250 146 click 1 type --delay 20 "jo.user@example.com"
xdotool mousemove --window "$window" 250 172 click 1 type --delay 20 "pass word"
xdotool mousemove --window "$window" 255 307 click 1
viewer_pid() { pgrep -f "^$inst/panoview/panoview " | head -n1; }
wait_for 30 viewer_pid || fail "no installed viewer started: $(cat "$T/launcher.log")"
viewer=$(viewer_pid)
PIDS+=("$viewer")
viewer_window() { xdotool search --onlyvisible --name '^Corvelline$' | head -n1; }
wait_for 30 viewer_window || fail "the viewer shows no window"
[[ $(readlink "/proc/$viewer/cwd") == "$inst/panoview" ]] || fail "the viewer runs in $(readlink "/proc/$viewer/cwd")"

# Disconnect ends the viewer.
xdotool mousemove --window "$window" 255 307 click 1
viewer_gone() { ! kill -0 "$viewer"; }
wait_for 15 viewer_gone || fail "Disconnect left the viewer running"
echo "installed into $prefix: layout, desktop entry, launcher from / with the installed viewer"
