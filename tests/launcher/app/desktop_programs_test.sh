#!/usr/bin/env bash
# Runs the desktop programs' tests under Xvfb from a copy of the test program
# in an installation folder whose programs and drive scripts are stand-ins
# that record their starts. It is started from a second such folder, which
# the launcher must not look in.
# Usage: desktop_programs_test.sh TEST_BINARY RECORDER
source "$SOURCE_DIR/tests/lib/common.sh"
binary=$1 recorder=$2

# install DIR: the stand-ins of the programs, and the scripts.
install() {
  local dir=$1 program
  for program in panoview openssh nxproxy vcxsrv; do
    mkdir -p "$dir/$program"
    ln -s "$recorder" "$dir/$program/$(basename "${program/openssh/ssh}")"
  done
  mkdir -p "$dir/scripts"
  for script in mapftp mapwebdav unmapftp; do
    cp "$SOURCE_DIR/tests/launcher/app/script_recorder.sh" "$dir/scripts/$script.sh"
  done
}
install "$T/install"
install "$T/elsewhere"
cp "$binary" "$T/install/"
mkdir -p "$T/records" "$T/tmp"
# The accessibility bus is shared by everything that runs as this user; the
# window needs none here.
export INSTALL_DIR=$T/install RECORD_DIR=$T/records TMPDIR=$T/tmp NO_AT_BRIDGE=1
unset RECORD_HOLD
start_xvfb 1024x768x24
cd "$T/elsewhere"
timeout 150 "$T/install/$(basename "$binary")"
