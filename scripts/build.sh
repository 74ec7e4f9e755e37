#!/usr/bin/env bash
# Configures and builds one build tree from its preset in CMakePresets.json:
#   scripts/build.sh [PRESET [-DNAME=VALUE... | --target TARGET...]]
# PRESET is default (build/), asan, tsan, fuzz or headless; without targets the preset's own are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}
shift || true
configure=()
build=()
while [ $# -gt 0 ]; do
  case $1 in
    --target) build+=(--target "$2"); shift 2 ;;
    *) configure+=("$1"); shift ;;
  esac
done
cd "$root"
cmake --preset "$preset" "${configure[@]}" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)" "${build[@]}"
