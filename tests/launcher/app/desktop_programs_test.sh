#!/usr/bin/env bash
# Runs the desktop programs' tests under Xvfb from two installation folders
# whose programs and drive scripts are stand-ins that record their starts:
# a complete one, and one that has only ssh. Each copy of the test program
# runs from the other's folder, which the launcher must not look in.
# Usage: desktop_programs_test.sh TEST_BINARY RECORDER
source "$SOURCE_DIR/tests/lib/common.sh"
binary=$1 recorder=$2
broken_case=DesktopProgramsTest.ADesktopProgramThatCannotStartEndsTheSession

# install DIR PROGRAMS...: the test program, the stand-ins of those programs,
# and the scripts.
install() {
  local dir=$1 program
  shift
  mkdir -p "$dir"
  cp "$binary" "$dir/"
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
# The accessibility bus is shared by everything that runs as this user; the
# window needs none here.
export RECORD_DIR=$T/records TMPDIR=$T/tmp NO_AT_BRIDGE=1
unset RECORD_HOLD
start_xvfb 1024x768x24
program=$(basename "$binary")
(cd "$T/broken" && INSTALL_DIR=$T/install timeout 150 "$T/install/$program" \
  --gtest_filter="-$broken_case") || fail "from the complete installation"
(cd "$T/install" && INSTALL_DIR=$T/broken timeout 60 "$T/broken/$program" \
  --gtest_filter="$broken_case") || fail "from the installation without a viewer"
