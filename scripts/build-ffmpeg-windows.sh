#!/bin/bash
# build-ffmpeg-windows.sh: cross-builds FFmpeg for x86-64 Windows (MinGW-w64)
# from Debian's own source package, the same version as the Linux libraries,
# as LGPL shared DLLs with import libraries, holding only what the library,
# its tools and its tests use. The result is kept outside the build tree in
# ${DZO_CACHE:-$HOME/.cache/duruzuruz_ova}/ffmpeg-win64-<version>-<hash of the
# configuration>, so a machine builds it once; the script prints that folder
# as its last line.
set -euo pipefail
cache=${DZO_CACHE:-${HOME:-/root}/.cache/duruzuruz_ova}
jobs=${DZO_JOBS:-2}

# Every component is named here: the hash of these arguments names the cache.
components=(
    --enable-protocol=file
    --enable-demuxer=flv,live_flv,matroska,mpegts,mov,h264,hevc,m4v,mjpeg,mpegvideo,aac,mp3,wav
    --enable-decoder=h264,hevc,mpeg4,flv,h263,mjpeg,mpeg2video,aac,mp3,mp3float,pcm_alaw,pcm_mulaw
    --enable-decoder=pcm_s16le,adpcm_swf,nellymoser,subrip,text
    --enable-decoder=vp9,opus,flac,ac3,eac3
    --enable-parser=h264,hevc,mpeg4video,h263,mjpeg,mpegvideo,aac,mpegaudio,vp9,opus,flac,ac3
    --enable-bsf=h264_mp4toannexb,hevc_mp4toannexb,mpeg4_unpack_bframes,extract_extradata,null
    --enable-swresample
)
configure_args=(
    --target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32- --enable-cross-compile
    --pkg-config=false --disable-autodetect --enable-w32threads
    --enable-shared --disable-static --disable-programs --disable-doc --disable-network
    --disable-debug --disable-everything
    --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
    "${components[@]}"
)

# The version of Debian's source package that the Linux libraries come from.
version=$(dpkg-query -W -f='${source:Version}' libavformat59 2>/dev/null || true)
if [ -z "$version" ]; then
    version=$(apt-cache showsrc ffmpeg | sed -n 's/^Version: //p' | sort -V | tail -n 1)
fi
upstream=${version#*:}
upstream=${upstream%%-*}
hash=$(printf '%s\n' "${configure_args[@]}" | sha256sum | cut -c1-12)
prefix=$cache/ffmpeg-win64-$upstream-$hash

# One build at a time per configuration; a second caller waits and then
# finds the result in the cache.
mkdir -p "$cache"
exec 9>"$cache/.lock-ffmpeg-win64-$upstream-$hash"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "FFmpeg $upstream for Windows: cached in $prefix" >&2
    echo "$prefix"
    exit 0
fi

work=$cache/work-ffmpeg-win64-$upstream-$hash
rm -rf "$work" "$prefix"
mkdir -p "$work"
cd "$work"
echo "FFmpeg $upstream for Windows: fetching Debian's source package $version" >&2
# The source lists may not have been fetched yet since the deb-src entry
# came; the archive may also have moved on to a newer 5.1 release.
if ! apt-get source --only-source -q ffmpeg="$version" >source.log 2>&1 &&
    ! { apt-get update -q >>source.log 2>&1 && apt-get source --only-source -q ffmpeg="$version" >>source.log 2>&1; } &&
    ! apt-get source --only-source -q ffmpeg >>source.log 2>&1; then
    cat source.log >&2
    echo "apt-get source failed: is there a deb-src entry? (bash scripts/setup.sh adds one)" >&2
    exit 1
fi
src=$(find . -maxdepth 1 -type d -name 'ffmpeg-*' | head -n 1)
cd "$src"
echo "FFmpeg $upstream for Windows: configuring (log: $work/configure.log)" >&2
if ! ./configure --prefix="$prefix" "${configure_args[@]}" >"$work/configure.log" 2>&1; then
    tail -n 30 "$work/configure.log" >&2
    tail -n 30 ffbuild/config.log >&2 || true
    exit 1
fi
echo "FFmpeg $upstream for Windows: building with $jobs jobs (log: $work/make.log)" >&2
if ! make -j"$jobs" >"$work/make.log" 2>&1 || ! make install >>"$work/make.log" 2>&1; then
    tail -n 40 "$work/make.log" >&2
    exit 1
fi
printf '%s\n' "FFmpeg from Debian's source package $(basename "$(ls "$work"/*.dsc)" .dsc)" \
    "./configure ${configure_args[*]}" >"$prefix/configuration.txt"
cp COPYING.LGPLv2.1 "$prefix/"
touch "$prefix/.complete"
cd /
rm -rf "$work"
echo "FFmpeg $upstream for Windows: built into $prefix" >&2
echo "$prefix"
