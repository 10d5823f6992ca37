#!/bin/sh
# Compares the export table of a Windows DLL (x86_64-w64-mingw32-objdump -p)
# with the expected list: exactly these names, undecorated, none by ordinal
# only, and every one a function in the code section.
set -eu
dll=$1
expected=$2
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
table=$("$objdump" -p "$dll" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^\t\[/ { print $NF; next }
    names && !/^\t\[/ { names = 0 }')
actual=$(printf '%s\n' "$table" | sed '/^$/d' | sort)
if [ "$actual" != "$(sort "$expected")" ]; then
    echo "exports of $dll differ from $expected:" >&2
    printf '%s\n' "$actual" | diff - "$expected" >&2 || true
    exit 1
fi
# The export address table: one entry per name, each code of this DLL (an
# "Export RVA", not a forwarder to another DLL).
entries=$("$objdump" -p "$dll" | awk '
    /^Export Address Table --/ { table = 1; next }
    table && /^\t\[/ { n++; if ($0 !~ /Export RVA$/) bad++ }
    table && !/^\t\[/ { table = 0 }
    END { print n + 0, bad + 0 }')
if [ "$entries" != "$(wc -l <"$expected" | tr -d ' ') 0" ]; then
    echo "$dll: export address table (entries, forwarders) is $entries" >&2
    exit 1
fi
