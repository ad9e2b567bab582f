#!/bin/sh
# A stand-in for a drive script of the installation: notes how it was
# started, exactly as the system started it, in a new folder under RECORD_DIR.
d=$(mktemp -d "$RECORD_DIR/record-XXXXXX")
cat /proc/$$/cmdline >"$d/arguments"
cat /proc/$$/environ >"$d/environment"
printf '%s' "$(pwd -P)" >"$d/cwd"
: >"$d/complete"
