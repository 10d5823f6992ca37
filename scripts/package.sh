#!/bin/bash
# package.sh [deb|zip|all]: the release packages, in build-package/, named with
# the project's version (CMakeLists.txt):
#  - duruzuruz-ova_VERSION_ARCH.deb: the library, its header, the pkg-config
#    and CMake package files, and zazavo; built in build-package/linux with the
#    install prefix /usr; its dependencies found by dpkg-shlibdeps;
#  - duruzuruz_ova-VERSION-win64.zip: build-windows/dist/ (what a Windows
#    player ships) under one folder of that name; run scripts/build-windows.sh
#    first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/build-package
what=${1:-all}
mkdir -p "$out"

# The version as CMake has it: the project() line is its one place.
version=$(sed -n 's/^project(duruzuruz_ova VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

make_deb() {
    local build=$out/linux stage=$out/deb-root arch
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DDZO_WERROR=ON \
        -DDZO_BUILD_TESTS=OFF -DDZO_BUILD_BENCH=OFF -DDZO_BUILD_EXAMPLES=OFF >/dev/null
    cmake --build "$build" -j "${DZO_JOBS:-$(nproc)}" --target duruzuruz_ova zazavo
    rm -rf "$stage"
    DESTDIR=$stage cmake --install "$build" --strip >/dev/null
    arch=$(dpkg --print-architecture)
    # dpkg-shlibdeps reads the package's name from a debian/control.
    local work=$out/deb-shlibs
    rm -rf "$work"
    mkdir -p "$work/debian"
    printf 'Source: duruzuruz-ova\n\nPackage: duruzuruz-ova\nArchitecture: any\n' >"$work/debian/control"
    local depends
    depends=$(cd "$work" && dpkg-shlibdeps -O -e"$stage/usr/bin/zazavo" \
        $(find "$stage/usr/lib" -name 'libduruzuruz_ova.so.*' -type f) 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
    mkdir -p "$stage/DEBIAN" "$stage/usr/share/doc/duruzuruz-ova"
    cp README.md "$stage/usr/share/doc/duruzuruz-ova/"
    cp examples/minimal_host.c "$stage/usr/share/doc/duruzuruz-ova/"
    cat >"$stage/DEBIAN/control" <<CONTROL
Package: duruzuruz-ova
Version: $version
Architecture: $arch
Maintainer: duruzuruz_ova developers <duruzuruz-ova@localhost>
Section: libs
Priority: optional
Depends: $depends
Installed-Size: $(du -sk "$stage/usr" | cut -f1)
Description: playback, search and checks of recorder FLV recordings
 duruzuruz_ova is the shared library that player programs load to play,
 search and check the FLV recordings of vehicle and mobile video recorders
 (34 exported C functions ZAZAVO_...). The package holds the library, its
 header, its pkg-config and CMake package files, and zazavo, the
 command-line host.
CONTROL
    dpkg-deb --root-owner-group --build "$stage" "$out/duruzuruz-ova_${version}_${arch}.deb" >/dev/null
    echo "$out/duruzuruz-ova_${version}_${arch}.deb"
}

make_zip() {
    local dist=build-windows/dist name=duruzuruz_ova-$version-win64
    [ -f "$dist/duruzuruz_ova.dll" ] || { echo "no $dist/duruzuruz_ova.dll: run scripts/build-windows.sh" >&2; exit 1; }
    rm -f "$out/$name.zip"
    python3 - "$dist" "$out/$name.zip" "$name" <<'PYTHON'
import os, sys, zipfile
dist, path, name = sys.argv[1:]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
    for folder, _, files in sorted(os.walk(dist)):
        for file in sorted(files):
            full = os.path.join(folder, file)
            archive.write(full, os.path.join(name, os.path.relpath(full, dist)))
PYTHON
    echo "$out/$name.zip"
}

case $what in
    deb) make_deb ;;
    zip) make_zip ;;
    all) make_deb; make_zip ;;
    *) echo "usage: package.sh [deb|zip|all]" >&2; exit 2 ;;
esac
