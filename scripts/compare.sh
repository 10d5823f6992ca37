#!/bin/bash
# compare.sh DIR|FILE...: holds the library against FFmpeg's own view of
# each recording (video bytes or pictures, key-frame steps, seeks, audio
# length, duration, frame rate). Builds tools/dzo_compare in build-compare
# when needed. One line per check: PASS, FAIL or SKIP; exit status 1 when
# any check failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
    echo "usage: bash scripts/compare.sh DIR|FILE..." >&2
    exit 2
fi
build=${DZO_COMPARE_BUILD:-$root/build-compare}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZO_WERROR=ON \
        -DDZO_BUILD_TESTS=OFF -DDZO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target dzo_compare >/dev/null
exec "$build/tools/dzo_compare/dzo_compare" "$@"
