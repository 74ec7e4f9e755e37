#!/usr/bin/env bash
# scripts/check-deps names what a package that is left out of scripts/deps.sh would
# take away: xmodmap, which only the dead-key test calls, and the fonts of the
# tests' pinned set that only fonts-dejavu-extra ships, and the oracle library the
# expansion tests link.
#   tests/deps_check_test.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
source_dir=$1
build=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

while read -r package file; do
  status=0
  out=$("$source_dir/scripts/check-deps" --build "$build" --without "$package" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "check-deps without $package ended with $status: $out"
  grep -q "^check-deps: $file, used by .*comes from $package, which scripts/deps.sh does not install$" <<<"$out" \
    || fail "check-deps without $package did not name $file: $out"
done <<'CASES'
x11-xserver-utils /usr/bin/xmodmap
fonts-dejavu-extra /usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf
libmspack-dev /usr/lib/x86_64-linux-gnu/libmspack.so
CASES
echo "check-deps names the files of a package that is left out."
