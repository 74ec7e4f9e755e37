#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, if any is missing.
# Sourced or run by the other scripts; uses sudo when not run as root.
#   scripts/deps.sh          installs what is missing
#   scripts/deps.sh --list   prints the list, one package a line (scripts/check-deps reads it)
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  libgtest-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev zlib1g-dev fontconfig
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-opensymbol fonts-urw-base35
  librsvg2-bin clang libclang-rt-14-dev llvm-14
  libsdl2-dev
  libxcb1-dev libxcb-shm0-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev libxcb-xtest0-dev
  libfluidsynth-dev timgm6mb-soundfont
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libimagequant-dev libpng-dev libjpeg-dev libgif-dev ffmpeg feh
  libmspack-dev mscompress libical-dev
  xvfb xdotool x11-utils x11-xserver-utils x11-xkb-utils x11-apps imagemagick
  openbox wmctrl tint2
  clang-format-14 clang-tidy-14
  dpkg-dev file desktop-file-utils xdg-utils lintian appstream man-db
  python3
)

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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
  if ! command -v sudo >/dev/null; then
    # A minimal system or a container often has no sudo: say what root has to run.
    echo "scripts/deps.sh: these Debian packages are missing and only root can install them; as root, run:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "then run this command again." >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
