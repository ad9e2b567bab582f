#!/usr/bin/env bash
# A user signs in, and the session's secrets reach no stranger: the real
# launcher against the stand-in service, in an installation whose outside
# programs are stand-ins that note their starts. In tunnel mode with an ssh
# whose forwards never open, nothing starts towards the forwards' ports; a
# legacy session's cookie is in no program's arguments. The launcher's
# service addresses are build settings, so it runs in a network namespace
# of its own, where the stand-in service can take the settings' port.
((EUID == 0)) || { echo "SKIP: a network namespace needs root"; exit 77; }
if [[ -z ${SESSION_SECRETS_TEST_NETNS:-} ]]; then
  exec unshare -n -m --propagation private env SESSION_SECRETS_TEST_NETNS=1 dbus-run-session -- bash "$0" "$@"
fi
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/cupsd.sh"
source "$SOURCE_DIR/tests/lib/devstack.sh"
own_network
# The accessibility bus's socket goes to the runtime folder, else to a fixed
# place in the home folder that another test's bus would take over.
mkdir -m 700 "$T/runtime"
export XDG_RUNTIME_DIR=$T/runtime
dbus-update-activation-environment XDG_RUNTIME_DIR
unset SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY http_proxy all_proxy ALL_PROXY NO_AT_BRIDGE
A11Y=$SOURCE_DIR/tests/launcher/lib/a11y.py

devstack_start_as_built

# The installation, with a copy of the launcher: every program notes its command line in $T/started and
# stays until it is killed; the NX proxy also keeps a copy of its options
# file and that file's mode. The ssh never reports a forward.
install=$T/install started=$T/started
mkdir -p "$install/scripts" "$started" "$T/tmp"
for program in panoview/panoview openssh/ssh nxproxy/nxproxy vcxsrv/vcxsrv; do
  mkdir -p "$install/$(dirname "$program")"
  cat >"$install/$program" <<STANDIN
#!/bin/bash
d=\$(mktemp -d "$started/\$(basename "\$0")-XXXXXX")
cat /proc/\$\$/cmdline >"\$d/cmdline"
if [[ \$(basename "\$0") == nxproxy && \$2 =~ options=(.*):[0-9]+\$ ]]; then
  cp "\${BASH_REMATCH[1]}" "\$d/options"
  stat -c %a "\${BASH_REMATCH[1]}" >"\$d/mode"
  echo "\${BASH_REMATCH[1]}" >"\$d/path"
fi
exec sleep 600
STANDIN
  chmod +x "$install/$program"
done
for script in mapftp mapwebdav unmapftp; do
  printf '#!/bin/sh\nmkdir "%s/%s-$$"\n' "$started" "$script" >"$install/scripts/$script.sh"
done
started_programs() { ls "$started" | sed 's/-.*//' | sort | tr '\n' ' '; }

# Strangers listen on the forwards' fixed ports and note whoever comes.
python3 - "$T/strangers" 8021 8022 9901 <<'PY' &
import select, socket, sys
log, ports = sys.argv[1], [int(p) for p in sys.argv[2:]]
listeners = []
for p in ports:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", p))
    s.listen(4)
    listeners.append(s)
open(log, "w").close()
while True:
    for s in select.select(listeners, [], [])[0]:
        c, _ = s.accept()
        with open(log, "a") as f:
            f.write(f"{s.getsockname()[1]}\n")
        c.close()
PY
PIDS+=($!)
wait_for 10 test -e "$T/strangers" || fail "the strangers do not listen"

cupsd_none
start_xvfb 1024x768x24
cp "$BUILD_DIR/launcher/pellucardclient" "$install/"
cd /
export TMPDIR=$T/tmp PELLUCARD_PREFIX=$BUILD_DIR
"$install/pellucardclient" >>"$T/launcher.log" 2>&1 &
PIDS+=($!)
launcher_window() { xdotool search --name '^Pellucard Corvelline 3.0.3$' | head -n1; }
wait_for 20 launcher_window || fail "no launcher window: $(cat "$T/launcher.log")"
LAUNCHER=$(launcher_window)
expect_state() {
  local shown
  shown=$(/usr/bin/python3 "$A11Y" wait "$1" "${2:-30}" 2>&1) || fail "the window shows '$shown', not '$1'"
}
IDLE="Not Connected|Not Connected|Connect|enabled"
expect_state "$IDLE"

click() { xdotool mousemove --window "$LAUNCHER" "$1" "$2" click 1; }
sign_in() {
  click 250 146
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "jo.user@example.com"
  click 250 172
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "pass word"
  click 255 307
}
session_reply() {
  local body
  body=$(python3 -c 'import json, sys; print(json.dumps({"status": 200, "body": sys.argv[1]}))' "$1")
  printf '{"/session/https/127.0.0.1/9997": %s}' "$body" >"$DEVSTACK_REPLIES"
}
has_caption() { xwininfo -root -tree | grep -qF "\"$1\": ("; }

# Tunnel mode with both shares and the display forward: the ssh never says
# that they listen, so after its wait the session fails, and nothing went
# to the strangers.
session_reply '{"session": {"cookie": "tunnel-cookie", "port": 5901},
  "tunnel_mode": true, "websock": true, "protocol": "vnc",
  "ftp": {"host": "127.0.0.1", "port": 2121, "salt": "s"},
  "webdav": {"host": "127.0.0.1", "port": 8443, "salt": "t"}}'
sign_in
expect_state "Connected|Not Connected|Disconnect|enabled"
wait_for 60 has_caption "Connection failed" || fail "no failure: $(started_programs)"
text=$(/usr/bin/python3 "$A11Y" boxes)
[[ $text == "The ssh tunnel's forwards were not ready after 30 seconds" ]] ||
  fail "the box says '$text'"
/usr/bin/python3 "$A11Y" ok 10 || fail "the box stayed"
expect_state "$IDLE"
wait_for 10 test -n "$(ls "$started" | grep unmapftp)" || fail "the ssh was not ended"
[[ $(started_programs) == "ssh unmapftp " ]] || fail "started: $(started_programs)"
[[ ! -s $T/strangers ]] || fail "something went to the strangers: $(cat "$T/strangers")"
rm -rf "${started:?}"/*

# A legacy session: the NX proxy finds the cookie in a file of the user's
# own, which goes when the proxy ends; no program has it in its arguments.
session_reply '{"session": {"cookie": "nx-cookie-c0ffee", "port": 7001}, "websock": true}'
sign_in
expect_state "Connected|Not Connected|Disconnect|enabled"
wait_for 20 sh -c "ls '$started'/nxproxy-*/path" || fail "no NX proxy: $(started_programs)"
proxy=$(ls -d "$started"/nxproxy-*)
grep -q "cookie=nx-cookie-c0ffee," "$proxy/options" || fail "the options lack the cookie"
[[ $(cat "$proxy/mode") == 600 ]] || fail "the options file has mode $(cat "$proxy/mode")"
options=$(cat "$proxy/path")
[[ $(stat -c %a "$(dirname "$options")") == 700 ]] || fail "the options' folder is open to others"
for record in "$started"/*/cmdline; do
  grep -q "nx-cookie-c0ffee" "$record" && fail "the cookie is in the arguments: $(tr '\0' ' ' <"$record")"
done
click 255 307
expect_state "$IDLE"
[[ ! -e $options ]] || fail "the options file stayed after the proxy ended"
echo "session secrets: nothing went to unopened forwards; the NX cookie stayed off the command line"
