#!/usr/bin/env bash
# Builds the viewer's reader fuzzer with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a bounded time from the seed
# corpus. A crash, a sanitizer report, a leak or an allocation beyond the
# limits fails the script. FUZZ_SECONDS sets the time (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DPELLUCARD_FUZZ=ON -DPELLUCARD_VIEWER_ONLY=ON >/dev/null
cmake --build build-fuzz --target vncclient_reader_fuzz -j"${FUZZ_JOBS:-4}"

seeds=tests/viewer/vncclient/fuzz/seeds
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$seeds"/* "$corpus"/
# The bounds: one input at most 4 KiB; no single allocation above 256 MiB (the
# largest rectangle needs about 60); 3 GiB resident in all. A smaller
# quarantine lets freed memory be reused sooner, which keeps page faults (slow
# on these machines) from dominating each run.
ASAN_OPTIONS=quarantine_size_mb=32 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  build-fuzz/tests/vncclient_reader_fuzz "$corpus" \
  -max_total_time="$seconds" -max_len=4096 -timeout=20 \
  -rss_limit_mb=3072 -malloc_limit_mb=256 \
  -artifact_prefix="build-fuzz/" -print_final_stats=1
