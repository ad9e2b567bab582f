#!/usr/bin/env bash
# Runs a test of a sanitizer build and fails it when a sanitizer reported,
# in the test's own programs or in those it started in the background or
# whose error stream it kept. ASan writes its reports to this folder; UBSan,
# linked with ASan, writes to the error stream whatever its options say, so
# the test's output is read too, and common.sh keeps the reports found in
# the files of a test's scratch folder here.
# Usage: sanitizer_reports.sh FOLDER COMMAND...
set -uo pipefail
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
here=$(dirname "${BASH_SOURCE[0]}")
suppressions=$here/leak_suppressions.txt
export SANITIZER_REPORTS=$folder
export ASAN_OPTIONS="log_path=$folder/asan:${ASAN_OPTIONS:-}"
export TSAN_OPTIONS="log_path=$folder/tsan:suppressions=$here/thread_suppressions.txt:${TSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
# CTest waits for the end of the output as well, so the pipe adds no wait.
"$@" 2>&1 | tee "$folder/output.log"
status=${PIPESTATUS[0]}
grep -q 'runtime error:' "$folder/output.log" || rm "$folder/output.log"
reports=("$folder"/*)
if [[ -e ${reports[0]} ]]; then
  for report in "${reports[@]}"; do
    echo "=== sanitizer report $report"
    grep -A40 -E 'runtime error:|ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer' "$report"
  done >&2
  echo "FAIL: the sanitizers reported (the test's status was $status)" >&2
  exit 1
fi
exit $status
