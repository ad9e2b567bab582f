#!/usr/bin/env bash
# Stops what devstack/start.sh [--dir DIR] started.
set -euo pipefail
base=$(cd "$(dirname "$0")" && pwd)
[[ ${1:-} == --dir ]] && base=$2
pidfile=$base/run/devstack.pid
[[ -f $pidfile ]] || exit 0
for pid in $(cat "$pidfile"); do kill "$pid" 2>/dev/null || true; done
for pid in $(cat "$pidfile"); do
  for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
done
rm -f "$pidfile"
