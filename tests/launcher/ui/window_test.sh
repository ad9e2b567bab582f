#!/usr/bin/env bash
# The window test program under Xvfb: against a private cupsd with two
# queues (one of them the default), with no CUPS server at all, and once
# more for the real shutdown, which runs once per application.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/cupsd.sh"
: "${WINDOW_TEST:?path of the window test program}"

start_xvfb 1024x768x24
double_click_time 0
cupsd_start
cupsd_printer Office_Laser
cupsd_printer Reception_PDF
lpadmin -d Reception_PDF || fail "lpadmin -d"

timeout 60 "$WINDOW_TEST" --gtest_filter='Window.*:WithCupsPrinters.*:Installation.*' ||
  fail "with CUPS printers"
cupsd_none
timeout 60 "$WINDOW_TEST" --gtest_filter='WithoutCupsServer.*' || fail "without a CUPS server"
# The real shutdown runs once per program, from an installation folder of
# its own, where the tests put their stand-in viewer.
mkdir -p "$T/install"
cp "$WINDOW_TEST" "$T/install/"
for suite in Shutdown ShutdownInsideAYield ShutdownPastItsWait ShutdownDuringTheForwardsWait; do
  PELLUCARD_PREFIX=$BUILD_DIR timeout 60 "$T/install/$(basename "$WINDOW_TEST")" \
    --gtest_filter="$suite.*" || fail "$suite"
done
