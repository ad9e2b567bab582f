#!/usr/bin/env bash
# Runs the desktop programs' tests under Xvfb in an installation folder
# whose programs and drive scripts are stand-ins that record their starts.
# Usage: desktop_programs_test.sh TEST_BINARY RECORDER
source "$SOURCE_DIR/tests/lib/common.sh"
binary=$1 recorder=$2

# install DIR PROGRAMS...: the stand-ins of those programs, and the scripts.
install() {
  local dir=$1 program
  shift
  for program in "$@"; do
    mkdir -p "$dir/$program"
    ln -s "$recorder" "$dir/$program/$(basename "${program/openssh/ssh}")"
  done
  mkdir -p "$dir/scripts"
  for script in mapftp mapwebdav unmapftp; do
    cp "$SOURCE_DIR/tests/launcher/app/script_recorder.sh" "$dir/scripts/$script.sh"
  done
}
install "$T/install" panoview openssh nxproxy vcxsrv
install "$T/broken" openssh
mkdir -p "$T/records" "$T/tmp"
export INSTALL_DIR=$T/install BROKEN_INSTALL_DIR=$T/broken RECORD_DIR=$T/records TMPDIR=$T/tmp
unset RECORD_HOLD
start_xvfb 1024x768x24
timeout 150 "$binary"
