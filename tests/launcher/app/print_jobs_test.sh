# Runs the printing tests under Xvfb with a private sshd and a private cupsd.
# Usage: print_jobs_test.sh TEST_BINARY
source "$SOURCE_DIR/tests/lib/sshd.sh"
source "$SOURCE_DIR/tests/lib/cupsd.sh"
binary=$1

# Accounts are machine-wide: each build tree has its own, so that runs of
# another build at the same time do not take this one's documents.
build_tag=$(realpath "$binary" | sha256sum | cut -c1-8)
export PRINT_TEST_ACCOUNT="pcprnjobs-$build_tag" PRINT_TEST_PASSWORD='Pw-3 jobs'
sshd_account "$PRINT_TEST_ACCOUNT" "$PRINT_TEST_PASSWORD"
sshd_start
export PRINT_TEST_HOST="127.0.0.1:$SSHD_PORT"

cupsd_start
cupsd_printer PrnA
cupsd_printer PrnB
cupsd_printer PrnGone
start_xvfb 1024x768x24
double_click_time 0

mkdir -p "$T/tmp" "$T/slow-lp"
export TMPDIR="$T/tmp" PRINT_TEST_SLOW_LP_DIR="$T/slow-lp"
lp_path=$(command -v lp)
# lp itself, started three seconds late, so that two jobs overlap.
printf '#!/bin/sh\nsleep 3\nexec %s "$@"\n' "$lp_path" >"$T/slow-lp/lp"
chmod 755 "$T/slow-lp/lp"

# Documents that an exit keeps go to the user's cache folder: one for each
# program, so that only the case after WhileLpHangs prints what an exit kept.
export XDG_CACHE_HOME="$T/cache"
"$binary" --gtest_filter='-PrintJobsAtExit*:PrintJobsAfterAnExit*' || fail "printing"
# The exit runs once per program.
for case in PrintJobsAtExit.DuringADownload PrintJobsAtExit.WithAJobPrinting \
  PrintJobsAtExitHeld.AfterTheDownloadBeforeTheRemoval PrintJobsAtExitInDoubt.WhileARemovalIsInDoubt \
  PrintJobsAtExit.WhileLpHangs; do
  XDG_CACHE_HOME="$T/cache-$case" "$binary" --gtest_filter="$case" || fail "$case"
done
XDG_CACHE_HOME="$T/cache-PrintJobsAtExit.WhileLpHangs" \
  "$binary" --gtest_filter=PrintJobsAfterAnExit.KeptDocumentPrintsAtTheNextSignIn ||
  fail "PrintJobsAfterAnExit.KeptDocumentPrintsAtTheNextSignIn"
