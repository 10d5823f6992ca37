#!/bin/bash
# fuzz-build.sh [asan|fast|coverage]: configures and builds the libFuzzer
# targets with clang in their own folder and prints that folder:
#  - asan (build-fuzz): AddressSanitizer and UndefinedBehaviorSanitizer, the
#    build that confirms a finding and that scripts/test.sh runs;
#  - fast (build-fuzz-fast): UndefinedBehaviorSanitizer alone, four to six
#    times the inputs a second of the asan build on the reader targets;
#  - coverage (build-fuzz-cov): clang's source-based coverage, no sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-asan}
case $kind in
    asan) dir=build-fuzz options=() ;;
    fast) dir=build-fuzz-fast options=(-DDZO_FUZZ_FAST=ON) ;;
    coverage) dir=build-fuzz-cov options=(-DDZO_FUZZ_COVERAGE=ON) ;;
    *)
        echo "usage: fuzz-build.sh [asan|fast|coverage]" >&2
        exit 2
        ;;
esac
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZO_WERROR=ON -DDZO_FUZZ=ON \
    -DDZO_BUILD_TOOLS=OFF -DDZO_BUILD_BENCH=OFF "${options[@]}" >/dev/null
cmake --build "$dir" -j "${DZO_JOBS:-$(nproc)}" --target dzo_fuzzers >&2
echo "$dir"
