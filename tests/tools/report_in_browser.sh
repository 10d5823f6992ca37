#!/bin/bash
# report_in_browser.sh ZAZAVO DISK WORK: writes the report of the sample disk,
# renders it in headless Chromium, and checks the document the browser built
# (one group element per group of the file search, one mark per event of the
# event search) and that the screenshot is not blank.
set -euo pipefail
zazavo=$1 disk=$2 work=$3
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "no chromium: scripts/setup.sh installs it" >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
"$zazavo" report "$disk" --out "$work/report.html" 2>"$work/progress.txt"

# A fresh profile, no GPU; --no-sandbox because the tests run as root in CI.
chrome() {
    timeout 120 "$browser" --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" \
        --window-size=1400,1000 "$@" "file://$work/report.html" 2>>"$work/chromium.log"
}
chrome --dump-dom >"$work/dom.html"
chrome --screenshot="$work/report.png" >/dev/null

expected_groups=0
for day in "$disk"/20*-*-*/; do
    count=$("$zazavo" files "$day" --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["groups"]))')
    expected_groups=$((expected_groups + count))
done
expected_events=$("$zazavo" events "$disk/PerAlarm" --json |
    python3 -c 'import json,sys; print(len(json.load(sys.stdin)["events"]))')

python3 - "$work/dom.html" "$work/report.png" "$expected_groups" "$expected_events" <<'PYTHON'
import html.parser, struct, subprocess, sys, zlib

dom_path, png_path, groups, events = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

class Elements(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.counts = {}
    def handle_starttag(self, tag, attributes):
        key = (tag, dict(attributes).get("class"))
        self.counts[key] = self.counts.get(key, 0) + 1

parser = Elements()
parser.feed(open(dom_path, encoding="utf-8").read())
found = {"groups": parser.counts.get(("g", "group"), 0), "events": parser.counts.get(("g", "event"), 0),
         "timelines": parser.counts.get(("svg", "timeline"), 0)}
print("browser's document:", found, "expected groups", groups, "events", events)
ok = found["groups"] == groups and found["events"] == events and found["timelines"] == 2

# The screenshot as raw RGB through ffmpeg: not blank means many pixels that
# are not the page's white, and the bars' blue among them.
png = open(png_path, "rb").read()
width, height = struct.unpack(">II", png[16:24])
raw = subprocess.run(["ffmpeg", "-v", "error", "-i", png_path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                     check=True, capture_output=True).stdout
pixels = len(raw) // 3
ink = sum(1 for i in range(0, len(raw), 3 * 7) if raw[i:i + 3] != b"\xff\xff\xff")
blue = sum(1 for i in range(0, len(raw), 3 * 7) if raw[i:i + 3] == bytes((0x2f, 0x6f, 0xb5)))
print(f"screenshot {width}x{height}: {ink} of {pixels // 7} sampled pixels are not white, {blue} the bars' blue")
ok = ok and width > 0 and ink > pixels // 7 // 100 and blue > 0
sys.exit(0 if ok else 1)
PYTHON
