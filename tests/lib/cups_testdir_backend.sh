#!/bin/sh
# A CUPS backend that files every job into a folder, byte for byte: the
# device URI testdir:/some/folder puts job 12 in /some/folder/job-12.prn,
# and its title in job-12.title.
# Run without arguments, CUPS asks which devices it offers.
if [ $# -eq 0 ]; then
  echo 'direct testdir "Unknown" "Jobs filed into a folder"'
  exit 0
fi
folder=${DEVICE_URI#testdir:}
job=$folder/job-$1.prn
mkdir -p "$folder" || exit 1
# The job comes as a file (sixth argument) or on standard input; it appears
# under its name only when complete.
if [ -n "$6" ]; then cat -- "$6"; else cat; fi >"$job.part" || exit 1
printf '%s' "$3" >"$folder/job-$1.title" || exit 1
mv -f "$job.part" "$job"
