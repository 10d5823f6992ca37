#!/bin/bash
# Sets everything up and runs all tests twice: a normal build (GCC), then a
# clang build of everything, warnings as errors, with AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks are errors), with the Debian package
# tested in between; then the thread stress test under ThreadSanitizer (only
# its program is
# built), a short run of every fuzz target, the Windows build under Wine
# (scripts/test-windows.sh) and the style checks (formatting, clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$(nproc)")
# The Debian package: made, installed, built against and removed again.
bash tests/packaging/test_deb.sh
# The sanitizer build is the clang build: everything (library, tools, tests,
# benchmarks) built by clang, warnings as errors, and the tests run under
# AddressSanitizer and UndefinedBehaviorSanitizer (the benchmark's own run is
# the normal build's).
CC=clang CXX=clang++ bash scripts/build.sh build-asan -DDZO_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$(nproc)" -E "^bench\.")
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZO_WERROR=ON -DDZO_TSAN=ON \
    -DDZO_BUILD_TOOLS=OFF -DDZO_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$(nproc)" --target robustness_tests
tsan_options="halt_on_error=1 suppressions=$PWD/tests/robustness/tsan.supp"
(cd build-tsan && TSAN_OPTIONS="$tsan_options" ctest --output-on-failure -R "ThreadStress|PlayWhileSearching")
# A short run of every fuzz target on its seeds (clang, build-fuzz): twelve
# targets of 10 s, about what five of 25 s took.
bash scripts/fuzz.sh 10
# The Windows DLL, zazavo.exe and the test programs, cross-built with
# MinGW-w64 and run under Wine (FFmpeg for Windows is built once per machine).
bash scripts/test-windows.sh
# Style: formatting of every source, clang-tidy over the library's sources.
style=0
bash scripts/check_format.sh || style=1
bash scripts/check_tidy.sh build || style=1
exit $style
