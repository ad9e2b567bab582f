#!/usr/bin/env bash
# Stops what devstack/start.sh [--dir DIR] started: every server's process
# group, so that nothing it forked stays behind.
set -euo pipefail
base=$(cd "$(dirname "$0")" && pwd)
[[ ${1:-} == --dir ]] && base=$2
pidfile=$base/run/devstack.pid
[[ -f $pidfile ]] || exit 0
read -ra groups <"$pidfile"

signal() {
  local group
  for group in "${groups[@]}"; do kill "-$1" -- "-$group" 2>/dev/null || true; done
}
# Zombies do not count: their parent may be the start script itself.
running() {
  ps -eo pgid=,stat= | awk -v list="${groups[*]}" '
    BEGIN { n = split(list, g, " "); for (i = 1; i <= n; i++) want[g[i]] = 1 }
    ($1 in want) && $2 !~ /^Z/ { found = 1 }
    END { exit !found }'
}

signal TERM
for ((i = 0; i < 100; i++)); do
  running || break
  sleep 0.05
done
running && signal KILL
rm -f "$pidfile"
