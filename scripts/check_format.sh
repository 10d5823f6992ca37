#!/bin/bash
# check_format.sh: checks that every C and C++ source of the tree is formatted
# as .clang-format says; lists the files that are not and fails. Nothing is
# rewritten (clang-format -i FILE does that).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
status=0
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" 2>/dev/null; then
        echo "not formatted: $file"
        status=1
    fi
done
exit $status
