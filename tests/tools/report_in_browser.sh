#!/bin/bash
# report_in_browser.sh ZAZAVO DISK WORK: writes the report of a copy of the
# sample disk (one channel without its snapshot, one recorded in a codec
# that nothing here decodes) with its pictures, renders it in headless
# Chromium, and checks the document the browser built (one group element
# per group of the file search, one mark per event of the event search, one
# picture or marked empty box per recording, every picture loaded) and that
# the screenshot is not blank and shows the pictures.
set -euo pipefail
zazavo=$1 disk=$2 work=$3
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "no chromium: scripts/setup.sh installs it" >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
cp -r "$disk" "$work/disk"
disk=$work/disk
rm "$disk/2024-05-18/02_2_0_0_2024051814100000.jpg"
ffmpeg -v error -f lavfi -i testsrc=size=352x288:rate=25:duration=4 -c:v flv1 -q:v 2 -g 25 \
    "$disk/2024-05-18/02_5_0_0_2024051814100000.flv"
"$zazavo" report "$disk" --out "$work/report.html" 2>"$work/progress.txt"

# The same page with its pictures loaded at once (the page's own load lazily,
# as they come into view), so that the window's load event waits for them,
# and a script that then writes what loaded into the document.
sed -e 's|loading="lazy"|loading="eager"|g' -e 's|</body>|<script>\
addEventListener("load", () => {\
  const images = [...document.images];\
  const loaded = images.filter(image => image.complete \&\& image.naturalWidth > 0).length;\
  const boxes = [...document.querySelectorAll("figure.shot .none")].filter(box => box.offsetWidth > 0).length;\
  const result = document.createElement("pre");\
  result.id = "image-check";\
  result.textContent = images.length + " " + loaded + " " + boxes;\
  document.body.append(result);\
});\
</script></body>|' "$work/report.html" >"$work/check.html"

# A fresh profile, no GPU, nothing from the network; --no-sandbox because the
# tests run as root in CI.
chrome() {
    timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$work/profile" --window-size=1400,1300 "$@" 2>>"$work/chromium.log"
}
chrome --dump-dom "file://$work/report.html" >"$work/dom.html"
chrome --virtual-time-budget=10000 --dump-dom "file://$work/check.html" >"$work/check-dom.html"
chrome --screenshot="$work/report.png" "file://$work/report.html" >/dev/null

expected_groups=0 expected_files=0
for day in "$disk"/20*-*-*/; do
    "$zazavo" files "$day" --json >"$work/files.json"
    read -r groups files < <(python3 -c 'import json,sys; g=json.load(open(sys.argv[1]))["groups"]
print(len(g), sum(len(x["files"]) for x in g))' "$work/files.json")
    expected_groups=$((expected_groups + groups)) expected_files=$((expected_files + files))
done
expected_events=$("$zazavo" events "$disk/PerAlarm" --json |
    python3 -c 'import json,sys; print(len(json.load(sys.stdin)["events"]))')

python3 - "$work/dom.html" "$work/check-dom.html" "$work/report.png" "$expected_groups" "$expected_events" \
    "$expected_files" <<'PYTHON'
import html.parser, re, struct, subprocess, sys

dom_path, check_path, png_path = sys.argv[1:4]
groups, events, files = (int(value) for value in sys.argv[4:7])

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
         "timelines": parser.counts.get(("svg", "timeline"), 0), "shots": parser.counts.get(("figure", "shot"), 0)}
print("browser's document:", found, "expected groups", groups, "events", events, "recordings", files)
ok = found["groups"] == groups and found["events"] == events and found["timelines"] == 2 and found["shots"] == files

# Every picture loaded and decoded (naturalWidth > 0); the one recording
# without a picture is a box that is shown.
check = re.search(r'<pre id="image-check">(\d+) (\d+) (\d+)</pre>', open(check_path, encoding="utf-8").read())
images, loaded, boxes = (int(value) for value in check.groups()) if check else (0, -1, 0)
print(f"pictures: {images}, {loaded} loaded with a natural width; {boxes} empty boxes shown")
ok = ok and images == files - 1 and loaded == images and boxes == 1

# The screenshot as raw RGB through ffmpeg: not blank means many pixels that
# are not the page's white, and the bars' blue among them; the pictures show
# as thousands of colours (the page alone has a few hundred, from its text).
png = open(png_path, "rb").read()
width, height = struct.unpack(">II", png[16:24])
raw = subprocess.run(["ffmpeg", "-v", "error", "-i", png_path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                     check=True, capture_output=True).stdout
pixels = len(raw) // 3
ink = sum(1 for i in range(0, len(raw), 3 * 7) if raw[i:i + 3] != b"\xff\xff\xff")
blue = sum(1 for i in range(0, len(raw), 3 * 7) if raw[i:i + 3] == bytes((0x2f, 0x6f, 0xb5)))
colours = len({raw[i:i + 3] for i in range(0, len(raw), 3)})
print(f"screenshot {width}x{height}: {ink} of {pixels // 7} sampled pixels are not white, {blue} the bars' blue, "
      f"{colours} colours")
ok = ok and width > 0 and ink > pixels // 7 // 100 and blue > 0 and colours > 5000
sys.exit(0 if ok else 1)
PYTHON
