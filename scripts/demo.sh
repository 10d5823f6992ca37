#!/bin/bash
# Sets everything up, builds, and shows the library at work.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
echo "Exported functions of build/libduruzuruz_ova.so:"
nm -D --defined-only build/libduruzuruz_ova.so | awk '{print "  " $3}'
