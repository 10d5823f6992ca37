#!/bin/bash
# build.sh DIR [cmake options...]: configures and builds the project in DIR,
# warnings as errors: the library, the tools, the tests and the benchmarks
# (also in a tree that scripts/demo.sh configured for the first two alone),
# unless the options say otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZO_WERROR=ON \
    -DDZO_BUILD_TOOLS=ON -DDZO_BUILD_TESTS=ON -DDZO_BUILD_BENCH=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
