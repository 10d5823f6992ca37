#!/bin/bash
# build.sh DIR [cmake options...]: configures and builds the project in DIR,
# warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZO_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
