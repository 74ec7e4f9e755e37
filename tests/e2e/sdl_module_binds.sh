#!/usr/bin/env bash
# Every program can open the SDL module: each exports every symbol of the layer
# that the module calls (a static library gives a program only the parts it uses
# itself). Run with W16_BACKEND=sdl and no display, the module is opened and SDL
# finds no display; a module that does not bind names the missing symbol instead.
# sdl_module_binds.sh PROGRAM...
set -uo pipefail
status=0
for program in "$@"; do
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY W16_BACKEND=sdl timeout 20 "$program" 2>&1 >/dev/null)
  code=$?
  if [ "$code" -ne 1 ] || ! grep -q "no display" <<<"$err" || grep -Eq "symbol|libw16_sdl" <<<"$err"; then
    echo "FAIL: $(basename "$program") (status $code): $err" >&2
    status=1
  else
    echo "PASS: $(basename "$program")"
  fi
done
exit "$status"
