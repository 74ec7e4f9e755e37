#!/usr/bin/env bash
# The viewer on screens it must make do with: a record that claims a picture far
# larger than any screen, under a memory limit; a 16-bit screen, whose pixels
# must show the picture's colours; an 8-bit screen with a colour map, which the
# program must refuse in one line instead of showing a black window.
# viewer_screen_e2e.sh SCENARIO VOLMIREX W16MKVIEW [MEMORY-LIMIT-KB]
#
# Scenarios: huge-record (with MEMORY-LIMIT-KB, or "none" where the limit cannot
# be kept, as under the sanitizers' reservations), depth-16, depth-8.
E2E_NAME=viewer-screen-$1
SCENARIO=$1
VIEWER=$2
TOOL=$3
LIMIT=${4:-none}
. "$(dirname "$0")/e2e_lib.sh"

export XDG_CONFIG_HOME="$E2E_WORK/config"
cd "$E2E_WORK"

# Sets the record's Width and Height (little-endian words at offsets 16 and 18
# of the record) in a prepared copy, found as the "VOLMIREX" record that holds
# the picture's own size.
patch_size() { # file old-width old-height new-width new-height
  python3 - "$@" <<'EOF' || e2e_fail "the record of $1 was not found"
import struct, sys
path, ow, oh, nw, nh = sys.argv[1], *map(int, sys.argv[2:])
data = bytearray(open(path, "rb").read())
at = data.find(b"VOLMIREX\0")
while at >= 0 and struct.unpack_from("<HH", data, at + 16) != (ow, oh):
    at = data.find(b"VOLMIREX\0", at + 1)
if at < 0:
    sys.exit(1)
struct.pack_into("<HH", data, at + 16, nw, nh)
open(path, "wb").write(data)
EOF
}

# The peak of the program's resident memory, in kB.
peak_kb() {
  sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$PROGRAM_PID/status"
}

# Whether a channel of RRGGBB is within `slack` of the wanted one's.
near() { # got want slack
  local c g w
  for c in 0 2 4; do
    g=$((16#${1:c:2}))
    w=$((16#${2:c:2}))
    [ $((g > w ? g - w : w - g)) -le "$3" ] || return 1
  done
}

case "$SCENARIO" in
huge-record)
  convert -size 160x120 xc:'#00A000' picture.png
  "$TOOL" --viewer "$VIEWER" --out huge --close-on-click picture.png >/dev/null || e2e_fail "the copy was not prepared"
  patch_size huge 160 120 32767 32767
  e2e_start_screen
  # The window is 32767 x 32787 at (-15871, -15999): the screen shows only its
  # light grey background, all of it.
  if [ "$LIMIT" = none ]; then
    e2e_start_program ./huge
  else
    e2e_start_program bash -c "ulimit -v $LIMIT && exec ./huge"
  fi
  e2e_wait_pixel 512 384 C0C0C0 shown
  shot=$(e2e_shot whole)
  for point in "0 0" "1023 0" "0 767" "1023 767" "300 600"; do
    set -- $point
    [ "$(e2e_pixel "$shot" "$1" "$2")" = C0C0C0 ] || e2e_fail "pixel ($1,$2) is not the window's background"
  done
  # Backed as far as the screen goes, not as far as the record claims (4 GB).
  peak=$(peak_kb)
  [ "$peak" -lt 400000 ] || e2e_fail "the viewer's memory peaked at $peak kB"
  xdotool mousemove 512 384 click 1
  e2e_expect_exit 0
  ;;
depth-16)
  # Colours a 16-bit screen has exactly, and two it must round (5 bits of red and
  # blue, 6 of green).
  convert -size 32x120 xc:'#FF0000' xc:'#00FF00' xc:'#0000FF' xc:'#808080' xc:'#123456' +append picture.png
  "$TOOL" --viewer "$VIEWER" --out colours --title Colours --close-on-click picture.png >/dev/null \
    || e2e_fail "the copy was not prepared"
  E2E_SCREEN=1024x768x16 e2e_start_screen
  e2e_start_program ./colours
  e2e_find_window Colours
  top=$((WIN_Y + 20 + 60))
  red_shown() {
    shot=$(e2e_shot picture)
    near "$(e2e_pixel "$shot" $((WIN_X + 16)) "$top")" FF0000 8
  }
  e2e_wait_until "the picture was not shown" red_shown
  index=0
  for want in FF0000 00FF00 0000FF 808080 123456; do
    got=$(e2e_pixel "$shot" $((WIN_X + 32 * index + 16)) "$top")
    near "$got" "$want" 8 || e2e_fail "stripe $index is $got, not $want"
    index=$((index + 1))
  done
  # The caption bar is drawn as well (dark blue of the active caption, or the inactive one's).
  caption=$(e2e_pixel "$shot" $((WIN_X + WIN_W / 2)) $((WIN_Y + 10)))
  [ "$caption" != 000000 ] || e2e_fail "the caption is black"
  xdotool mousemove $((WIN_X + 16)) "$top" click 1
  e2e_expect_exit 0
  ;;
depth-8)
  convert -size 160x120 xc:green picture.png
  "$TOOL" --viewer "$VIEWER" --out green picture.png >/dev/null || e2e_fail "the copy was not prepared"
  E2E_SCREEN=1024x768x8 e2e_start_screen
  e2e_start_program ./green
  e2e_expect_exit 1
  lines=$(wc -l <"$E2E_WORK/program.log")
  [ "$lines" -eq 1 ] || e2e_fail "the refusal is $lines lines: $(cat "$E2E_WORK/program.log")"
  grep -q "colour map.*which the programs cannot draw on; give them a 16- or 24-bit" "$E2E_WORK/program.log" \
    || e2e_fail "the refusal does not say why: $(cat "$E2E_WORK/program.log")"
  # The other back end cannot draw there either: it is not offered.
  if grep -q "W16_BACKEND" "$E2E_WORK/program.log"; then
    e2e_fail "the refusal offers another back end: $(cat "$E2E_WORK/program.log")"
  fi
  ;;
*)
  e2e_fail "no scenario \"$SCENARIO\""
  ;;
esac
echo "PASS: $E2E_NAME"
