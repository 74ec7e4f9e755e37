#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/CMakeLists.txt, the fuzz preset: clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a bounded time
# through CTest: fuzz/run.sh [SECONDS-EACH]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
"$root/scripts/build.sh" fuzz "-DW16_FUZZ_SECONDS=$seconds" --target fuzz_targets
cd "$root"
# Each target fuzzes on one core, so they run side by side, one to a core.
ctest --preset fuzz --output-on-failure --parallel "$(nproc)"
