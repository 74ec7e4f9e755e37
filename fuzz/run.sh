#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/CMakeLists.txt, the fuzz preset: clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a bounded time
# through CTest, side by side, one to a core:
#   fuzz/run.sh               the whole run takes about W16_FUZZ_TOTAL seconds (300 unless
#                             set), split evenly across the targets, at least 10 s each
#   fuzz/run.sh SECONDS-EACH  each target runs that long, however many there are
# A budget for the whole run keeps the step's time the same as targets are added; each
# target's run also ends in a check that its inputs reached its code (fuzz/reach.h).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
cd "$root"
if [ $# -gt 0 ]; then
  seconds=$1
else
  total=${W16_FUZZ_TOTAL:-300}
  # The targets there are depend on what the machine can build (the X11 one needs xkbcommon).
  cmake --preset fuzz >/dev/null
  count=$(ctest --preset fuzz -N | sed -n 's/^Total Tests: //p')
  seconds=$((total * cores / (count > 0 ? count : 1)))
  [ "$seconds" -ge 10 ] || seconds=10
  echo "fuzz: $count targets, $seconds s each on $cores cores"
fi
"$root/scripts/build.sh" fuzz "-DW16_FUZZ_SECONDS=$seconds" --target fuzz_targets
ctest --preset fuzz --output-on-failure --parallel "$cores"
