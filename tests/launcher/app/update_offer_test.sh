#!/usr/bin/env bash
# At start the launcher offers a newer version found in the version file and
# opens the download page on yes; a check that is still waiting for the
# version file does not hold up the exit. The launcher's service addresses are build
# settings, so it runs in a network namespace of its own, where the stand-in
# service can take the settings' port without meeting other tests.
((EUID == 0)) || { echo "SKIP: a network namespace needs root"; exit 77; }
if [[ -z ${UPDATE_OFFER_NETNS:-} ]]; then
  exec unshare -n -m --propagation private env UPDATE_OFFER_NETNS=1 bash "$0" "$@"
fi
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/devstack.sh"
source "$SOURCE_DIR/tests/launcher/lib/launcher_program.sh"
own_network
unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY all_proxy ALL_PROXY

version_url=$(build_setting PELLUCARD_VERSION_URL)
download_url=$(build_setting PELLUCARD_DOWNLOAD_URL)
ca=$(build_setting PELLUCARD_CA_BUNDLE)
if [[ ! $version_url =~ ^https://localhost:([0-9]+)(/.*)$ || $(basename "$ca") != ca.pem ]]; then
  echo "the build's settings do not name the stand-in service; nothing to test"
  exit 0
fi
port=${BASH_REMATCH[1]} version_path=${BASH_REMATCH[2]}

devstack_start --certs "$(dirname "$ca")" --port "$port"
# version_reply DELAY: the version file names a newer version after DELAY seconds.
version_reply() {
  printf '{"%s": {"status": 200, "body": "4.0.0\\n", "delay": %s}}' "$version_path" "$1" \
    >"$T/devstack/run/replies.json"
}
version_reply 0

# The browser that the launcher opens: it notes what it was asked to open.
mkdir -p "$T/bin"
printf '#!/bin/sh\necho "$@" >> %s/browser.log\n' "$T" >"$T/bin/xdg-open"
chmod +x "$T/bin/xdg-open"
start_desktop

question_window() { xdotool search --name '^Update Available$' | head -n1; }
question_shown() { [[ -n $(question_window) ]]; }
question_gone() { [[ -z $(question_window) ]]; }

# answer KEYS: starts the launcher, waits for the question and answers it.
answer() {
  PATH=$T/bin:$PATH "$BUILD_DIR/launcher/pellucardclient" >>"$T/app.log" 2>&1 &
  local app=$!
  PIDS+=("$app")
  wait_for 20 question_shown || fail "no question: $(cat "$T/app.log")"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(question_window)")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.2
  xdotool key "$1"
  wait_for 10 question_gone || fail "the question stayed after $1"
  sleep 1 # let a browser that should not start show itself
  kill "$app"
  wait "$app" 2>/dev/null || true
}

answer alt+n
[[ ! -e $T/browser.log ]] || fail "No opened $(cat "$T/browser.log")"
answer alt+y
[[ $(cat "$T/browser.log") == "$download_url" ]] || fail "Yes opened '$(cat "$T/browser.log")'"
grep -c "\"path\": \"$version_path\"" "$T/devstack/run/requests.jsonl" | grep -x 2 >/dev/null ||
  fail "the version file was not fetched once per start"

version_reply 60
: >"$T/devstack/run/requests.jsonl"
PATH=$T/bin:$PATH "$BUILD_DIR/launcher/pellucardclient" >>"$T/app.log" 2>&1 &
app=$!
PIDS+=("$app")
wait_for 15 window_viewable_by_title || fail "no launcher window"
wait_for 10 grep -q "$version_path" "$T/devstack/run/requests.jsonl" || fail "no version request"
wmctrl -c "$LAUNCHER_TITLE"
wait_exit "$app" 10
[[ $EXIT_STATUS == 0 ]] || fail "the launcher ended with $EXIT_STATUS while its check waited"
echo "update offer: no opens nothing, yes opens $download_url, a waiting check lets the launcher exit"
