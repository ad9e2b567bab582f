#!/usr/bin/env bash
# Builds the viewer with the thread sanitizer in build-tsan and runs the
# viewer's tests there; any race or thread left unjoined fails its test.
# Arguments go to ctest (e.g. -R dispatch). Kept out of scripts/test.sh: the
# sanitized viewer is several times slower.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLUCARD_VIEWER_ONLY=ON \
  -DPELLUCARD_SANITIZE_THREAD=ON
cmake --build build-tsan -j"$(nproc)"
cd build-tsan
ctest --output-on-failure -j4 -E '^(installation|demo|drive_scripts)' "$@"
