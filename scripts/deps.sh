#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, if any is missing.
# Sourced or run by the other scripts; uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev zlib1g-dev
  fonts-dejavu-core fonts-liberation2 fonts-opensymbol fonts-urw-base35
  librsvg2-bin clang libclang-rt-14-dev
  libsdl2-dev
  libxcb1-dev libxcb-shm0-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-xtest0-dev
  libfluidsynth-dev timgm6mb-soundfont
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libimagequant-dev libpng-dev libjpeg-dev libgif-dev ffmpeg feh
  libmspack-dev mscompress
  xvfb xdotool x11-utils x11-apps imagemagick
  clang-format-14 clang-tidy-14
  dpkg-dev file desktop-file-utils xdg-utils
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
