#!/bin/bash
# check_tidy.sh [BUILD_DIR]: runs clang-tidy (.clang-tidy) over the library's
# sources with the compile commands of BUILD_DIR (default build, made by
# scripts/build.sh); any finding fails. The tests, tools and benchmarks are
# not checked.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "no $build/compile_commands.json: run scripts/build.sh $build first" >&2
    exit 2
fi
mapfile -t files < <(git ls-files 'interface/*.cpp' 'reader/*.cpp' 'search/*.cpp' 'log/*.cpp' 'support/*.cpp' \
    'platform/*.cpp')
run-clang-tidy -quiet -p "$build" -j 2 "${files[@]/#/$PWD/}" >"$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u
    echo "clang-tidy found the above; full output in $build/clang-tidy.log" >&2
    exit 1
}
