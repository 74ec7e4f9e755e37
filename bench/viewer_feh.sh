#!/usr/bin/env bash
# The picture viewer against feh, in the same run on one virtual screen (Xvfb):
# from the start of the program to its picture on the screen, and its resident
# memory then, for a 1920 × 1080 picture in 24-bit colour and for a 4000 × 3000
# one, larger than the 2560 × 1600 screen (the viewer's window hangs over its
# edges at (-720, -700)): a prepared copy of the viewer carrying it, and feh
# showing the same picture from a BMP file.
#
#   bench/viewer_feh.sh [BUILD-DIR] [RUNS]
#
# "On the screen" is seen from outside, the same way for both: paint_timer
# (bench/paint_timer.cpp) starts the program, follows the windows it maps, and
# reads the screen at the centre of its largest window until the picture's
# colour there (a magenta square in the middle of the drawing, large enough in
# the large picture to hold the centre of the part feh shows) appears. So the
# time covers loading, decoding, the window and the first paint as the X server
# shows it. Memory is VmRSS (and the peak, VmHWM) half a second later.
#
# Then the hand-over of an image sequence: two prepared 640 × 480 copies, the
# first closing after its one-second delay and starting the second; timed from
# the first window's going to the second picture on the screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-10}
for tool in Xvfb feh rsvg-convert ffmpeg; do
  command -v "$tool" >/dev/null || { echo "viewer_feh: $tool is not installed" >&2; exit 1; }
done
timer=$build/bench/paint_timer
viewer=$build/viewer/ui/volmirex
mkview=$build/tools/mkview/w16mkview
for file in "$timer" "$viewer" "$mkview"; do
  [ -x "$file" ] || { echo "viewer_feh: $file is not built" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The sequence's first drawing, stretched, with the mark in its middle (x, y,
# width and height in the drawing's 480 × 320 units).
prepare() { # name width height mark-x mark-y mark-w mark-h
  local name=$1
  sed "s|</svg>|<rect x=\"$4\" y=\"$5\" width=\"$6\" height=\"$7\" fill=\"#FF00FF\"/></svg>|" \
    "$root/resources/sequence/dawn.svg" >"$work/$name.svg"
  rsvg-convert -w "$2" -h "$3" -o "$work/$name.png" "$work/$name.svg"
  ffmpeg -loglevel error -i "$work/$name.png" -pix_fmt bgr24 "$work/$name.bmp"
  "$mkview" --viewer "$viewer" --out "$work/$name-copy" --bits 24 --title Benchmark "$work/$name.png"
}
prepare picture 1920 1080 210 130 60 60
prepare large 4000 3000 120 80 240 160

Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
sleep 0.5

measure() { # name command...
  local name=$1
  shift
  "$timer" FF00FF "$@" >>"$work/$name.runs"
}
# One run of each before counting: the files come into the page cache.
for name in picture large; do
  measure warm env W16_SCALE=1 "$work/$name-copy"
  measure warm feh "$work/$name.bmp"
done
for _ in $(seq "$runs"); do
  for name in picture large; do
    measure "viewer-$name" env W16_SCALE=1 "$work/$name-copy"
    measure "feh-$name" feh "$work/$name.bmp"
  done
done

# The hand-over: the mark magenta in the first picture, cyan in the second.
mkdir "$work/in"
for name in dawn night; do
  colour=FF00FF
  [ "$name" = night ] && colour=00FFFF
  sed "s|</svg>|<rect x=\"210\" y=\"130\" width=\"60\" height=\"60\" fill=\"#$colour\"/></svg>|" \
    "$root/resources/sequence/$name.svg" >"$work/in/$name.svg"
  rsvg-convert -w 640 -h 480 -o "$work/in/$name.png" "$work/in/$name.svg"
done
printf 'dawn.png\nnight.png\n' >"$work/in/list"
"$mkview" --viewer "$viewer" --sequence "$work/in/list" --out-dir "$work/sequence" --bits 24 --close-after-delay \
  --delay 1 >/dev/null
for _ in $(seq "$runs"); do
  (cd "$work/sequence" && "$timer" --then 00FFFF FF00FF env W16_SCALE=1 ./01-dawn >>"$work/handover.runs")
done

median() { # file column
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
mb() { awk -v k="$1" 'BEGIN{printf "%.1f", k/1024}'; }
printf 'Medians of %d runs, 24-bit pictures, Xvfb 2560 x 1600; %s, load average %s\n' "$runs" \
  "$(nproc) cores" "$(cut -d' ' -f1-3 /proc/loadavg)"
for name in picture large; do
  v=$work/viewer-$name.runs
  f=$work/feh-$name.runs
  v_ms=$(median "$v" 1); f_ms=$(median "$f" 1)
  v_rss=$(median "$v" 2); f_rss=$(median "$f" 2)
  v_hwm=$(median "$v" 3); f_hwm=$(median "$f" 3)
  [ "$name" = picture ] && printf '\n1920 x 1080\n' || printf '\n4000 x 3000 (larger than the screen)\n'
  printf '%-28s %12s %12s %8s\n' "" "viewer copy" "feh (BMP)" "ratio"
  printf '%-28s %12s %12s %8s\n' "start to picture shown (ms)" "$v_ms" "$f_ms" \
    "$(awk -v a="$v_ms" -v b="$f_ms" 'BEGIN{printf "%.2f", a/b}')"
  printf '%-28s %12s %12s %8s\n' "resident memory (MB)" "$(mb "$v_rss")" "$(mb "$f_rss")" \
    "$(awk -v a="$v_rss" -v b="$f_rss" 'BEGIN{printf "%.2f", a/b}')"
  printf '%-28s %12s %12s %8s\n' "peak resident memory (MB)" "$(mb "$v_hwm")" "$(mb "$f_hwm")" \
    "$(awk -v a="$v_hwm" -v b="$f_hwm" 'BEGIN{printf "%.2f", a/b}')"
done
echo
printf 'image sequence: from one window gone to the next picture shown, median %s ms (of %d)\n' \
  "$(median "$work/handover.runs" 4)" "$runs"
