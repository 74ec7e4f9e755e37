#!/usr/bin/env bash
# run-almanac with a display that is named but cannot be opened: one line that
# says so, then the terminal view, with status 0. The script runs from a copy of
# the tree whose install and build steps do nothing and whose programs are the
# ones under test, so the test neither installs nor builds anything.
set -euo pipefail
source_root=$1
window=$2
cli=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build/almanac/ui" "$work/build/almanac/cli"
cp "$source_root/scripts/run-almanac" "$work/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/deps.sh"
cp "$work/scripts/deps.sh" "$work/scripts/build.sh"
chmod +x "$work/scripts/"*
ln -s "$window" "$work/build/almanac/ui/keldowan"
ln -s "$cli" "$work/build/almanac/cli/keldowan-cli"

# A display number that no server answers: none has its socket.
number=917
while [ -e "/tmp/.X11-unix/X$number" ]; do
  number=$((number + 1))
done
export W16_LOCAL_TIME=1994-03-05T09:30
status=0
env -u WAYLAND_DISPLAY -u W16_BACKEND ${W16_E2E_BACKEND:+W16_BACKEND=$W16_E2E_BACKEND} DISPLAY=":$number" "$work/scripts/run-almanac" >"$work/out" 2>"$work/err" || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: run-almanac ended with status $status:" >&2
  cat "$work/err" >&2
  exit 1
fi
lines=$(grep -c . "$work/err" || true)
if [ "$lines" -ne 1 ] || ! grep -q "cannot be opened: showing the almanac's terminal view instead" "$work/err"; then
  echo "FAIL: run-almanac said $lines lines, not the one of the fallback:" >&2
  cat "$work/err" >&2
  exit 1
fi
"$cli" >"$work/expected"
if ! cmp -s "$work/out" "$work/expected"; then
  echo "FAIL: the output is not the terminal view's:" >&2
  diff "$work/expected" "$work/out" >&2 || true
  exit 1
fi
echo "PASS: $(cat "$work/err")"
