#!/bin/bash
# Installs what building and testing need on Debian 12 (run as root).
set -euo pipefail
packages=(build-essential cmake pkg-config clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
          libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg tzdata python3)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
