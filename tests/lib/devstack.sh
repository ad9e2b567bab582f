# The stand-in service (devstack/) for the shell tests, on free ports in the
# test's own folder. Source it after common.sh. The service runs in the
# foreground under the test, so that it ends with everything else that
# common.sh started, and goes down with the test even when the test is killed.
#
#   devstack_start [ARGS...]  starts it (ARGS go to devstack/start.sh, e.g.
#                             --desktop, --certs DIR, --port PORT) and exports
#                             DEVSTACK_PORT, DEVSTACK_URL, DEVSTACK_WRONG_NAME_PORT,
#                             DEVSTACK_CA, DEVSTACK_RUN, DEVSTACK_REPLIES and
#                             DEVSTACK_REQUESTS (see devstack/start.sh)
#   devstack_start_as_built [ARGS...]
#                             the same on the port and with the certificates
#                             that the build's sign-in settings name
#   devstack_begin[_as_built] [ARGS...], then devstack_ready
#                             either in two halves, with other work between

devstack_start() {
  devstack_begin "$@"
  devstack_ready
}

# devstack_begin [ARGS...] / devstack_ready: devstack_start in two halves,
# so that a test starts its other servers while the service comes up.
devstack_begin() {
  local src=${SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
  spawn bash "$src/devstack/start.sh" --dir "$T/devstack" --port 0 "$@" --foreground \
    >"$T/devstack.log" 2>&1
  DEVSTACK_PID=${PIDS[-1]}
}

devstack_ready() {
  local run=$T/devstack/run
  wait_for 60 devstack_settled || fail "devstack did not start in time: $(cat "$T/devstack.log")"
  [[ -f $run/env ]] || fail "devstack did not start: $(cat "$T/devstack.log")"
  set -a
  # shellcheck source=/dev/null
  source "$run/env"
  set +a
}

# Up, or ended without coming up.
devstack_settled() { [[ -f $T/devstack/run/env ]] || ! kill -0 "$DEVSTACK_PID" 2>/dev/null; }

# devstack_start_as_built [ARGS...]: starts the service where the build's
# broker and web-proxy settings point, and sets BUILT_PROXY to the web
# proxy's host and port and BUILT_CA to the CA they name. When they name
# another service there is nothing to test against, and the test ends with
# status 0. devstack_begin_as_built is its first half (devstack_ready the
# second).
devstack_start_as_built() {
  devstack_begin_as_built "$@"
  devstack_ready
}

devstack_begin_as_built() {
  local broker
  broker=$(build_setting PELLUCARD_BROKER_URL)
  BUILT_PROXY=$(build_setting PELLUCARD_WEBPROXY_HOST)
  BUILT_CA=$(build_setting PELLUCARD_CA_BUNDLE)
  if [[ ! $broker =~ ^https://localhost:([0-9]+)/ || $BUILT_PROXY != "localhost:${BASH_REMATCH[1]}" ||
    $(basename "$BUILT_CA") != ca.pem ]]; then
    echo "the build's settings do not name the stand-in service; nothing to test"
    exit 0
  fi
  devstack_begin --certs "$(dirname "$BUILT_CA")" --port "${BASH_REMATCH[1]}" "$@"
}
