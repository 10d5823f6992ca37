#!/bin/bash
# build-windows.sh [cmake options...]: sets up what it needs (scripts/setup.sh)
# and builds duruzuruz_ova.dll for x86-64 Windows with MinGW-w64 in
# build-windows/, warnings as errors: FFmpeg first (cross-built from Debian's source package, or
# taken from its cache, see build-ffmpeg-windows.sh), then the DLL, zazavo.exe
# and the test programs. build-windows/dist/ then holds what a player ships:
# the DLL, its header, import library and .def file, the FFmpeg DLLs it loads,
# zazavo.exe, and the licence and configuration of FFmpeg.
# DZO_WINDOWS_TESTS=OFF leaves the test programs out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-windows
jobs=${DZO_JOBS:-2}
mingw=x86_64-w64-mingw32

bash scripts/setup.sh
ffmpeg=$(bash scripts/build-ffmpeg-windows.sh | tail -n 1)
# The optimisation of the Linux build (-O2), without its debugging data.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DDZO_FFMPEG_PREFIX="$ffmpeg" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DDZO_WERROR=ON -DDZO_BUILD_BENCH=OFF -DDZO_BUILD_TESTS="${DZO_WINDOWS_TESTS:-ON}" "$@" >/dev/null
targets=(duruzuruz_ova zazavo minimal_host)
if [ "${DZO_WINDOWS_TESTS:-ON}" = ON ]; then targets+=(dzo_windows_tests); fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# The layout beside a player: everything in one folder, stripped.
dist=$build/dist
rm -rf "$dist"
mkdir -p "$dist/include" "$dist/lib" "$dist/licenses"
cp "$build/duruzuruz_ova.dll" "$build/tools/zazavo.exe" "$dist/"
cp "$ffmpeg"/bin/*.dll "$dist/"
cp include/duruzuruz_ova.h "$dist/include/"
cp cmake/duruzuruz_ova.def "$dist/lib/"
cp "$build/libduruzuruz_ova.dll.a" "$dist/lib/"
cp "$ffmpeg/COPYING.LGPLv2.1" "$dist/licenses/FFmpeg-COPYING.LGPLv2.1"
cp "$ffmpeg/configuration.txt" "$dist/licenses/FFmpeg-configuration.txt"
"$mingw-strip" --strip-unneeded "$dist"/*.dll "$dist"/*.exe

# Every DLL that the DLL, the FFmpeg DLLs and zazavo.exe import is either in
# the folder or part of Windows; a MinGW run-time DLL would be copied here.
system_dlls='^(kernel32|msvcrt|user32|advapi32|bcrypt|ole32|shell32|ws2_32|secur32)\.dll$'
missing=0
for file in "$dist"/*.dll "$dist"/*.exe; do
    for name in $("$mingw-objdump" -p "$file" | sed -n 's/^\tDLL Name: //p'); do
        lower=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')
        [ -f "$dist/$name" ] && continue
        printf '%s\n' "$lower" | grep -Eq "$system_dlls" && continue
        runtime=$(find /usr/lib/gcc/$mingw /usr/$mingw/lib -iname "$name" 2>/dev/null | head -n 1)
        if [ -n "$runtime" ]; then
            cp "$runtime" "$dist/"
            cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$dist/licenses/MinGW-w64-copyright"
        else
            echo "$(basename "$file") needs $name, which is neither in $dist nor part of Windows" >&2
            missing=1
        fi
    done
done
[ "$missing" = 0 ]
echo "build-windows/dist:"
ls -l "$dist"
