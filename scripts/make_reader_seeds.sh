#!/bin/bash
# make_reader_seeds.sh [BUILD_DIR]: writes the seeds of the reader fuzzer,
# tests/fuzz/corpus/fuzz_reader/, as small recordings of each kind the
# library plays: H.264 + AAC, H.264 only, AAC only (not playable: no video),
# MPEG-4 part 2 and H.265 (codec id 12, by the test writer make_hevc_flv,
# built in BUILD_DIR, default build), and those of H.264 and H.265 again as
# enhanced FLV. 64x48 pictures at 25 fps with a key frame
# every 2 frames (0.4 s; the H.265 one 1 s, key frames every second), 8000 Hz
# tone, bit-exact
# flags: the same files on every run with the same ffmpeg.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=tests/fuzz/corpus/fuzz_reader
mkdir -p "$out"
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
video=testsrc2=size=64x48:rate=25:duration=0.4
tone=sine=frequency=440:sample_rate=8000:duration=0.4
x264=(-c:v libx264 -preset ultrafast -crf 40 -g 2 -sc_threshold 0 -threads 1 -pix_fmt yuv420p)
aac=(-c:a aac -ac 1 -b:a 8k)
exact=(-fflags +bitexact -flags +bitexact)
"${ff[@]}" -f lavfi -i "$video" -f lavfi -i "$tone" -map 0:v -map 1:a "${x264[@]}" "${aac[@]}" "${exact[@]}" \
    -f flv "$out/h264_aac.flv"
"${ff[@]}" -f lavfi -i "$video" "${x264[@]}" "${exact[@]}" -f flv "$out/h264_only.flv"
"${ff[@]}" -f lavfi -i "$tone" "${aac[@]}" "${exact[@]}" -f flv "$out/aac_only.flv"
# The VOL header stays in the stream (no global header), as the reader expects
# of MPEG-4 part 2 in FLV; the FLV muxer takes the codec only when not strict.
"${ff[@]}" -f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -f lavfi -i "$tone" -map 0:v -map 1:a \
    -c:v mpeg4 -q:v 20 -flags:v -global_header -g 2 -bf 0 "${aac[@]}" \
    -fflags +bitexact -flags:a +bitexact -flags:v +bitexact -strict -1 -f flv "$out/mpeg4_aac.flv"
cmake --build "$build" --target make_hevc_flv >/dev/null
"$build"/tests/reader_hevc/make_hevc_flv "$out/h265_aac.flv" 1 64 48
# The same two recordings with the extended (enhanced FLV) headers.
python3 scripts/flv_to_enhanced.py "$out/h264_aac.flv" "$out/enhanced_avc1_mp4a.flv" avc1
python3 scripts/flv_to_enhanced.py "$out/h265_aac.flv" "$out/enhanced_hvc1_mp4a.flv" hvc1
ls -l "$out"
