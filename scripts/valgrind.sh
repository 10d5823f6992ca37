#!/bin/bash
# valgrind.sh [BUILD_DIR] [GTEST_FILTER]: runs every test program of a normal
# build (default build, made by scripts/build.sh) under valgrind's memcheck:
# invalid reads and writes, uses of uninitialised values and definite leaks
# fail the run. Not part of scripts/test.sh (it takes long); the sanitizer
# build covers the same ground there. Programs run one after the other; each
# one's report is in BUILD_DIR/valgrind/<program>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
filter=${2:-*}
out=$build/valgrind
mkdir -p "$out"
status=0
for program in "$build"/tests/*/*_tests; do
    name=$(basename "$program")
    start=$(date +%s)
    # Each program runs from its own folder, as under ctest; children that a
    # test starts (host copies) run without valgrind.
    if (cd "$(dirname "$program")" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-origins=yes \
        --suppressions="$OLDPWD/scripts/valgrind.supp" --log-file="$OLDPWD/$out/$name.log" \
        "./$name" --gtest_filter="$filter" >"$OLDPWD/$out/$name.out" 2>&1); then
        echo "$name: clean ($(($(date +%s) - start)) s)"
    else
        echo "$name: FAILED ($(($(date +%s) - start)) s): see $out/$name.log and $name.out"
        status=1
    fi
done
exit $status
