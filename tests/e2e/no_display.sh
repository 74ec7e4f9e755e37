#!/usr/bin/env bash
# A program started with no display: one line that says how to run it anyway, and status 1.
set -uo pipefail
program=$1
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u W16_BACKEND ${W16_E2E_BACKEND:+W16_BACKEND=$W16_E2E_BACKEND} "$program" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 1 ]; then
  echo "FAIL: the program ended with status $status, not 1" >&2
  exit 1
fi
lines=$(printf '%s\n' "$err" | grep -c .)
if [ "$lines" -ne 1 ]; then
  echo "FAIL: the program said $lines lines, not one:" >&2
  printf '%s\n' "$err" >&2
  exit 1
fi
for word in "no display" "W16_BACKEND=headless" "xvfb-run"; do
  if ! printf '%s' "$err" | grep -q -- "$word"; then
    echo "FAIL: the message does not mention \"$word\": $err" >&2
    exit 1
  fi
done
echo "PASS: $err"
