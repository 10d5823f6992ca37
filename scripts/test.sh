#!/bin/bash
# Sets everything up and runs all tests twice: a normal build, then a build
# with AddressSanitizer and UndefinedBehaviorSanitizer (leaks are errors);
# then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$(nproc)")
bash scripts/build.sh build-asan -DDZO_SANITIZE=ON -DDZO_BUILD_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$(nproc)")
# A short run of every fuzz target on its seeds (clang, build-fuzz).
bash scripts/fuzz.sh 25
