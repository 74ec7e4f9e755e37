#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/CMakeLists.txt) with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a bounded
# time: fuzz/run.sh [SECONDS-EACH]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
out="$root/build-fuzz"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DW16_FUZZ=ON \
  -DW16_SANITIZE=address,undefined -DW16_TESTS=OFF -DW16_BENCH=OFF >/dev/null
cmake --build "$out" --parallel "$(nproc)" --target fuzz_targets
while read -r name binary seeds; do
  corpus="$out/corpus-$name"
  mkdir -p "$corpus"
  echo "-- $name for $seconds s"
  "$binary" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus" "$seeds" 2>&1 | tail -4
done < "$out/fuzz-targets.txt"
