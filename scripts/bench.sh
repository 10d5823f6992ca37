#!/bin/bash
# bench.sh [dzo_bench options...]: builds the benchmarks (Release, build-bench)
# and runs the full set, or what the options ask for (--quick, --only NAME,
# --rounds N). The recordings and folders are made once, in build-bench/media.
# An unknown option or set name, or the corpus set without DZO_SAMPLES or
# --samples, is a usage error (status 2) that lists the sets.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDZO_WERROR=ON -DDZO_BUILD_TESTS=OFF -DDZO_BUILD_TOOLS=OFF \
    >/dev/null
cmake --build build-bench -j "$(nproc)" --target dzo_bench
build-bench/bench/dzo_bench --media build-bench/media "$@"
