#!/bin/bash
# Sets everything up, builds, writes a sample recorder disk into the build
# tree and shows the library at work on it through the command-line host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build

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

show sample "$disk"
show days "$disk"
show files "$disk/2024-05-17"
show events "$disk"
show info "$recording"
show play "$recording" --video "$out/ch1.h264" --audio "$out/ch1.wav"
