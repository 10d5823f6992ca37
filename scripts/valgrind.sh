#!/bin/bash
# valgrind.sh [BUILD_DIR] [GTEST_FILTER]: runs every test program of a normal
# build (default build, made by scripts/build.sh) under valgrind's memcheck:
# invalid reads and writes, uses of uninitialised values and definite leaks
# fail the run. Not part of scripts/test.sh (it takes long); the sanitizer
# build covers the same ground there. Programs run one after the other; each
# one's report is in BUILD_DIR/valgrind/<program>.log.
#
# Exit status: 0 when every program ran clean, 1 when one had errors, 2 for a
# missing build or valgrind, 3 when valgrind cannot run the programs at all.
# The last is the case on Debian 12: valgrind 3.19 does not know an
# instruction (rdtscp) that libhwy, which FFmpeg's libavcodec loads through
# libjxl, runs while it is loaded, so every program that loads FFmpeg stops
# with SIGILL before its first test. The script says so rather than report
# that as a failure of the library.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
filter=${2:-*}
out=$build/valgrind
command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind is not installed (scripts/setup.sh installs it)" >&2; exit 2; }
programs=("$build"/tests/*/*_tests)
[ -x "${programs[0]}" ] || { echo "valgrind.sh: no test programs in $build/tests: run scripts/build.sh $build" >&2; exit 2; }
mkdir -p "$out"

# Answers the "at ...: function (in library)" line of a report that ends in
# SIGILL, or nothing.
unknown_instruction() {
    grep -q 'signal 4 (SIGILL)' "$1" && grep -m1 -A1 'Illegal opcode' "$1" | sed -n 's/^==[0-9]*== *at [^:]*: //p'
    return 0
}

# A probe: the first program, listing its tests only, which loads every
# library it needs and runs nothing else.
probe=$out/probe.log
(cd "$(dirname "${programs[0]}")" && valgrind --log-file="$OLDPWD/$probe" "./$(basename "${programs[0]}")" \
    --gtest_list_tests >/dev/null 2>&1) 2>/dev/null || true
where=$(unknown_instruction "$probe")
if [ -n "$where" ]; then
    echo "valgrind.sh: $(valgrind --version) cannot run the test programs on this machine: they stop at load" \
        "on an instruction it does not know, in $where (see $probe). Nothing was checked; the sanitizer" \
        "build of scripts/test.sh checks the same errors." >&2
    exit 3
fi

status=0
for program in "${programs[@]}"; do
    name=$(basename "$program")
    start=$(date +%s)
    # Each program runs from its own folder, as under ctest; children that a
    # test starts (host copies) run without valgrind.
    if (cd "$(dirname "$program")" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-origins=yes \
        --suppressions="$OLDPWD/scripts/valgrind.supp" --log-file="$OLDPWD/$out/$name.log" \
        "./$name" --gtest_filter="$filter" >"$OLDPWD/$out/$name.out" 2>&1) 2>/dev/null; then
        echo "$name: clean ($(($(date +%s) - start)) s)"
    elif where=$(unknown_instruction "$out/$name.log") && [ -n "$where" ]; then
        echo "$name: NOT CHECKED ($(($(date +%s) - start)) s): valgrind stopped on an instruction it does not" \
            "know, in $where; see $out/$name.log"
        status=1
    else
        echo "$name: FAILED ($(($(date +%s) - start)) s): see $out/$name.log and $name.out"
        status=1
    fi
done
exit $status
