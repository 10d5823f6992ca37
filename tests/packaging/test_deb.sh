#!/bin/bash
# test_deb.sh: makes the Debian package (scripts/package.sh deb), installs it
# (as root, with dpkg), builds two small hosts against the installed files
# with pkg-config (one that links the library, the minimal host of examples/
# that loads it by name), runs them and the installed zazavo on a sample
# disk, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
package=$(bash scripts/package.sh deb | tail -n 1)
work=$(mktemp -d)
trap 'dpkg -r duruzuruz-ova >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
echo "== $(basename "$package")"
dpkg-deb --info "$package" | sed -n 's/^ \(Version\|Depends\): /  \1: /p'
dpkg -i "$package" >/dev/null
version=$(dpkg-query -W -f='${Version}' duruzuruz-ova)

echo "== pkg-config and CMake files of version $version"
[ "$(pkg-config --modversion duruzuruz_ova)" = "$version" ]
config=$(dpkg -L duruzuruz-ova | grep '/cmake/duruzuruz_ova/duruzuruz_ovaConfigVersion.cmake$')
grep -q "set(PACKAGE_VERSION \"$version\")" "$config"
# shellcheck disable=SC2046
cc -Wall -Werror "$root/tests/packaging/linked_host.c" $(pkg-config --cflags --libs duruzuruz_ova) -o "$work/linked_host"
"$work/linked_host"
# shellcheck disable=SC2046
cc -Wall -Werror "$root/examples/minimal_host.c" $(pkg-config --cflags duruzuruz_ova) -ldl -o "$work/minimal_host"

echo "== the installed zazavo and the minimal host on a sample disk"
[ "$(zazavo --version)" = "zazavo $version" ]
zazavo sample "$work/disk" >/dev/null
zazavo days "$work/disk" | tail -n 1
"$work/minimal_host" "$work/disk/2024-05-17/02_1_0_0_2024051708300000.flv" | tail -n 1
echo "Debian package: installed, built against and run"
