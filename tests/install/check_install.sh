#!/bin/bash
# check_install.sh SOURCE_DIR BUILD_DIR: installs the built library at a
# temporary prefix, moves the installed tree elsewhere (as a package staged
# at one prefix and unpacked at another), and builds and runs two hosts
# against it: one with pkg-config, one with CMake's find_package.
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/moved"
prefix=$work/moved
pc=$(find "$prefix" -name duruzuruz_ova.pc)
[ -n "$pc" ] || { echo "no duruzuruz_ova.pc installed"; exit 1; }
if grep -q "$work" "$pc"; then
    echo "$pc names the prefix it was installed at:"
    cat "$pc"
    exit 1
fi

# pkg-config: the flags alone must find the header and the library.
export PKG_CONFIG_PATH=$(dirname "$pc")
flags=$(pkg-config --cflags --libs duruzuruz_ova)
libdir=$(pkg-config --variable=libdir duruzuruz_ova)
cc -Wall -Werror "$source_dir/tests/install/host/host.c" $flags -Wl,-rpath,"$libdir" -o "$work/host-pkg-config"
echo "pkg-config host: $("$work/host-pkg-config")"

# CMake: find_package with the prefix on CMAKE_PREFIX_PATH.
cmake -S "$source_dir/tests/install/host" -B "$work/host-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="-Wall -Werror" >/dev/null
cmake --build "$work/host-cmake" >/dev/null
echo "CMake host: $("$work/host-cmake/host")"
