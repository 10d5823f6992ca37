#!/bin/sh
# Compares the dynamic symbols a library defines with the expected list.
set -eu
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
if [ "$actual" != "$(sort "$expected")" ]; then
    echo "exported symbols differ from $expected:" >&2
    printf '%s\n' "$actual" | diff - "$expected" >&2 || true
    exit 1
fi
nm -D --defined-only "$library" | awk '$2 != "T" {bad=1; print "not a function: " $0} END {exit bad}'
