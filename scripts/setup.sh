#!/bin/bash
# setup.sh [--demo]: installs what building and testing need on Debian 12
# (run as root): the Linux build, clang, valgrind, Chromium (the report test
# renders its page in it), and the Windows cross build
# (MinGW-w64, nasm, Wine) with a deb-src entry so that FFmpeg's Debian source
# package can be fetched. With --demo, only what the Linux library and zazavo
# need (scripts/demo.sh).
set -euo pipefail
linux=(build-essential cmake pkg-config libavformat-dev libavcodec-dev libavutil-dev libswresample-dev tzdata)
if [ "${1:-}" = --demo ]; then
    packages=("${linux[@]}")
else
    packages=("${linux[@]}" clang libclang-rt-14-dev libgtest-dev libbenchmark-dev ffmpeg python3 valgrind
              g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nasm
              wine wine64 dpkg-dev xz-utils chromium)
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
# The source entries mirror the binary entries of the machine's Debian sources.
sources=/etc/apt/sources.list.d/debian.sources
src_list=/etc/apt/sources.list.d/duruzuruz-ova-src.sources
added_src=0
if [ "${1:-}" = --demo ]; then
    :  # no source packages: the demo builds nothing of FFmpeg
elif [ -f "$sources" ] && [ ! -f "$src_list" ] && ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ \
    && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    sed -e 's/^Types: *deb$/Types: deb-src/' "$sources" >"$src_list"
    added_src=1
elif [ ! -f "$sources" ] && [ -f /etc/apt/sources.list ] && ! grep -qs '^deb-src' /etc/apt/sources.list \
    && [ ! -f "${src_list%.sources}.list" ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"${src_list%.sources}.list"
    added_src=1
fi
if [ ${#missing[@]} -gt 0 ] || [ "$added_src" = 1 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
