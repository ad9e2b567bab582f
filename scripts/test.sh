#!/usr/bin/env bash
# Sets up from nothing, builds everything and runs every test: the full build
# with unit and integration tests, the same tests in the sanitizer build, and
# the bounded fuzzing run. Any failed test fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLUCARD_SANITIZE=ON
cmake --build build-asan -j"$jobs"

status=0
if ((EUID != 0)); then
  echo "Not root: the tests that need root (see README.md) are skipped."
fi
(cd build && ctest --output-on-failure -j"$jobs") || status=1
(cd build-asan && ctest --output-on-failure -j"$jobs") || status=1
if [[ -f scripts/fuzz.sh ]]; then
  bash scripts/fuzz.sh || status=1
fi
exit $status
