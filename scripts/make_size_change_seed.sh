#!/bin/bash
# make_size_change_seed.sh: writes the seed of the in-memory reader fuzzer
# for a recording whose picture size changes mid-file:
# tests/fuzz/corpus/fuzz_reader_memory/h264_size_change.flv, two parts of
# H.264 and AAC (64x48, then 96x64, 0.4 s each, a key frame every 2 frames)
# spliced into one FLV with a second pair of sequence headers
# (scripts/flv_splice.py). Bit-exact flags: the same file on every run with
# the same ffmpeg.
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/fuzz/corpus/fuzz_reader_memory
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
for size in 64x48 96x64; do
    "${ff[@]}" -f lavfi -i "testsrc2=size=$size:rate=25:duration=0.4" \
        -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.4 -map 0:v -map 1:a \
        -c:v libx264 -preset ultrafast -crf 40 -g 2 -sc_threshold 0 -threads 1 -pix_fmt yuv420p \
        -c:a aac -ac 1 -b:a 8k -fflags +bitexact -flags +bitexact -f flv "$scratch/$size.flv"
done
python3 scripts/flv_splice.py "$out/h264_size_change.flv" "$scratch/64x48.flv" "$scratch/96x64.flv"
ls -l "$out/h264_size_change.flv"
