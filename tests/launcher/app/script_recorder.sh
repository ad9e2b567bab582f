#!/bin/sh
# A stand-in for a drive script of the installation: notes how it was
# started, exactly as the system started it, in a new folder under RECORD_DIR
# that is named record-* only once it is whole.
d=$(mktemp -d "$RECORD_DIR/partial-XXXXXX")
cat /proc/$$/cmdline >"$d/arguments"
cat /proc/$$/environ >"$d/environment"
printf '%s' "$(pwd -P)" >"$d/cwd"
printf '%s' $$ >"$d/pid"
mv "$d" "$RECORD_DIR/record-${d##*/partial-}"
