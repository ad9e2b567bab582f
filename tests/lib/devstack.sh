# The stand-in service (devstack/) for the shell tests, on free ports in the
# test's own folder. Source it after common.sh; the service is stopped on
# exit with everything else that common.sh started.
#
#   devstack_start    starts it and exports DEVSTACK_PORT, DEVSTACK_URL,
#                     DEVSTACK_WRONG_NAME_PORT, DEVSTACK_CA, DEVSTACK_RUN,
#                     DEVSTACK_REPLIES and DEVSTACK_REQUESTS (see devstack/start.sh)

devstack_start() {
  local src=${SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
  bash "$src/devstack/start.sh" --dir "$T/devstack" --port 0 >/dev/null || fail "devstack did not start"
  PIDS+=($(cat "$T/devstack/run/devstack.pid"))
  set -a
  # shellcheck source=/dev/null
  source "$T/devstack/run/env"
  set +a
}
