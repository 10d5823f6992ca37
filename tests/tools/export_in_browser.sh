#!/bin/bash
# export_in_browser.sh ZAZAVO DISK WORK: exports clips of the sample disk
# (every channel of a group; one whole recording) and plays each in a
# <video> element of headless Chromium to its end, with no error. Where this
# Chromium cannot play the codecs, it says so and has FFmpeg decode the clip
# instead (ffmpeg -v error -f null: any message fails).
set -euo pipefail
zazavo=$1 disk=$2 work=$3
here=$(dirname "$0")
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "no chromium: scripts/setup.sh installs it" >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
"$zazavo" export "$disk/2024-05-17" --from "2024-05-17 08:30:01.500" --seconds 2 --out "$work/group.mp4"
"$zazavo" export "$disk/2024-05-18/02_1_0_0_2024051814100000.flv" --from 0 --out "$work/recording.mp4"

status=0
for clip in group recording; do
    set +e
    timeout 180 python3 "$here/play_in_chromium.py" "$browser" "$work/$clip.mp4" "$work/$clip-browser"
    played=$?
    set -e
    if [ $played = 2 ]; then
        echo "$clip.mp4: this Chromium cannot play H.264 with AAC; FFmpeg decodes it instead"
        errors=$(ffmpeg -v error -i "$work/$clip.mp4" -map 0 -f null - 2>&1)
        [ -z "$errors" ] || { echo "$errors"; status=1; }
    elif [ $played != 0 ]; then
        echo "$clip.mp4 did not play to its end in Chromium"
        status=1
    fi
done
exit $status
