#!/bin/bash
# Installs only what the Linux library and zazavo need (scripts/setup.sh
# --demo), builds those two alone, writes a sample recorder disk into the
# build tree and shows the library at work on it through the command-line
# host. The installation's and the build's own output appear only when they
# fail. scripts/setup.sh and scripts/build.sh set up and build everything else.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs a step with its output kept aside; prints it when the step fails.
quietly() {
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "demo: failed: $*" >&2
        exit 1
    fi
}

echo "Setting up: the packages that the library and zazavo need ..."
quietly bash scripts/setup.sh --demo
echo "Building the library and zazavo in build/ ..."
if [ ! -f build/CMakeCache.txt ]; then
    # A first build of its own: the tests and benchmarks are configured by
    # scripts/build.sh when it is run on this tree later.
    quietly cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZO_WERROR=ON \
        -DDZO_BUILD_TESTS=OFF -DDZO_BUILD_BENCH=OFF
fi
quietly cmake --build build -j "$(nproc)" --target zazavo

zazavo=build/tools/zazavo
disk=build/sample-disk
out=build/demo
recording=$disk/2024-05-17/02_1_0_0_2024051708300000.flv
rm -rf "$disk" "$out"
mkdir -p "$out"

show() {
    echo
    echo "\$ zazavo $*"
    "$zazavo" "$@"
}

echo "Writing the sample disk and reading it through the library ..."
show sample "$disk"
show days "$disk"
show files "$disk/2024-05-17"
show events "$disk"
show info "$recording"
show play "$recording" --video "$out/ch1.h264" --audio "$out/ch1.wav"
echo
echo "Done in $(($(date +%s) - start)) s: the sample disk is in $disk/, channel 1's video and sound in" \
    "$out/ (ch1.h264, ch1.wav), zazavo in $zazavo."
