#!/bin/bash
# large_disk_report.sh ZAZAVO RECORDING WORK [RECORDINGS [REPORT OPTIONS...]]:
# makes a recorder disk of RECORDINGS recordings in WORK/disk (100,000 unless
# given; four channels, a group a minute, 1,440 groups a day), each a hard
# link to a copy of RECORDING under its own name, unless WORK/disk already holds that
# many; writes its report with the options (--quick, say) and prints the time
# and the page's size. The page must hold one group element per group.
set -euo pipefail
zazavo=$1 recording=$2 work=$3 count=${4:-100000}
shift $(($# < 4 ? $# : 4))
if [ "$(cat "$work/disk.count" 2>/dev/null)" != "$count" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    python3 - "$recording" "$work/disk" "$count" <<'PYTHON'
import datetime, os, shutil, sys
recording, root, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = datetime.datetime(2024, 3, 1)
# A file system limits the links to one file: a fresh copy every 10,000.
source = None
for index in range(count):
    if index % 10000 == 0:
        source = os.path.join(os.path.dirname(root), "source-%d.flv" % index)
        shutil.copyfile(recording, source)
    group, channel = divmod(index, 4)
    time = start + datetime.timedelta(minutes=group)
    folder = os.path.join(root, time.strftime("%Y-%m-%d"))
    os.makedirs(folder, exist_ok=True)
    os.link(source, os.path.join(folder, "02_%d_0_0_%s00.flv" % (channel + 1, time.strftime("%Y%m%d%H%M%S"))))
PYTHON
    echo "$count" >"$work/disk.count"
fi
begin=$EPOCHREALTIME
"$zazavo" report "$work/disk" --out "$work/report.html" "$@" 2>"$work/progress.txt"
end=$EPOCHREALTIME
groups=$(grep -o '<g class="group">' "$work/report.html" | wc -l)
printf 'report %sof %d recordings: %.1f s, %d bytes, %d groups\n' "${*:+($*) }" "$count" \
    "$(awk "BEGIN { print $end - $begin }")" "$(stat -c %s "$work/report.html")" "$groups"
[ "$groups" = $(((count + 3) / 4)) ]
