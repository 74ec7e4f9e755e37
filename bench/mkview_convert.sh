#!/usr/bin/env bash
# w16mkview against ImageMagick's convert, in the same run on the same two
# cores: preparing one 1920 × 1080 photograph at 256 colours (w16mkview --bits 8
# against convert -colors 256), both pictures' PSNR against the original, and a
# 20-picture sequence (w16mkview --sequence-from) against twenty convert runs.
# Then the quantiser's ten speeds on that photograph, one core, for the choice
# of the tool's.
#
#   bench/mkview_convert.sh [BUILD-DIR] [ROUNDS]
#
# The photographs are made here: colour gradients laid over a cellular pattern,
# with grain and a slight blur, saved as JPEG at quality 92 - smooth areas,
# texture and noise, a few hundred thousand colours, as a camera's picture has.
# Times are medians of ROUNDS rounds that take the two sides in turn.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
for tool in convert ffmpeg taskset python3 awk; do
  command -v "$tool" >/dev/null || { echo "mkview_convert: $tool is not installed" >&2; exit 1; }
done
viewer=$build/viewer/ui/volmirex
mkview=$build/tools/mkview/w16mkview
quality=$build/bench/mkview_quality
for file in "$viewer" "$mkview" "$quality"; do
  [ -x "$file" ] || { echo "mkview_convert: $file is not built" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first two cores this shell may run on, for both sides alike.
cores=$(python3 -c 'import os; print(",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))')
one=${cores%%,*}

mkdir "$work/photos"
for i in $(seq -w 1 20); do
  ffmpeg -loglevel error -y -f lavfi -i "cellauto=s=480x270:rule=110:seed=$i,scale=1920x1080:flags=bicubic,format=rgb24" \
    -f lavfi -i "gradients=s=1920x1080:nb_colors=6:seed=$i" \
    -filter_complex "[1][0]blend=all_mode=overlay,noise=alls=18:allf=u,gblur=sigma=1" -frames:v 1 "$work/p.png"
  convert "$work/p.png" -quality 92 "$work/photos/p$i.jpg"
done
photo=$work/photos/p01.jpg

now_ms() { date +%s%N | cut -c1-13; }
# Milliseconds one command takes on the two cores.
timed() {
  local start end
  start=$(now_ms)
  taskset -c "$cores" "$@" >/dev/null
  end=$(now_ms)
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/mkview.ms"
: >"$work/convert.ms"
: >"$work/mkview24.ms"
for _ in $(seq "$rounds"); do
  timed "$mkview" --viewer "$viewer" --out "$work/copy" --bits 8 "$photo" >>"$work/mkview.ms"
  timed convert "$photo" -colors 256 "$work/convert.png" >>"$work/convert.ms"
  timed "$mkview" --viewer "$viewer" --out "$work/copy24" --bits 24 "$photo" >>"$work/mkview24.ms"
done
mkview_ms=$(median <"$work/mkview.ms")
convert_ms=$(median <"$work/convert.ms")
mkview24_ms=$(median <"$work/mkview24.ms")
mkview_psnr=$("$quality" psnr "$photo" "$work/copy")
convert_psnr=$("$quality" psnr "$photo" "$work/convert.png")

cat >"$work/convert-all.sh" <<SCRIPT
for f in "$work"/photos/*.jpg; do convert "\$f" -colors 256 "$work/convert-one.png"; done
SCRIPT
: >"$work/sequence.ms"
: >"$work/twenty.ms"
for _ in $(seq $(((rounds + 1) / 2))); do
  rm -rf "$work/sequence"
  timed "$mkview" --viewer "$viewer" --sequence-from "$work/photos" --out-dir "$work/sequence" --bits 8 \
    >>"$work/sequence.ms"
  timed sh "$work/convert-all.sh" >>"$work/twenty.ms"
done
sequence_ms=$(median <"$work/sequence.ms")
twenty_ms=$(median <"$work/twenty.ms")

echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), pinned to cores $cores"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); date: $(date -u +%Y-%m-%d)"
echo "one 1920x1080 photograph at 256 colours, median of $rounds:"
printf '  w16mkview --bits 8       %6d ms  PSNR %s dB\n' "$mkview_ms" "$mkview_psnr"
printf '  convert -colors 256      %6d ms  PSNR %s dB\n' "$convert_ms" "$convert_psnr"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '  ratio                    %6s x\n' "$(ratio "$mkview_ms" "$convert_ms")"
printf '  w16mkview --bits 24      %6d ms  (its palette from a subsampled copy)\n' "$mkview24_ms"
echo "twenty photographs:"
printf '  w16mkview --sequence-from  %6d ms\n' "$sequence_ms"
printf '  twenty convert runs        %6d ms\n' "$twenty_ms"
printf '  ratio                      %6s x\n' "$(ratio "$sequence_ms" "$twenty_ms")"
echo "the quantiser's speeds on one core (libimagequant alone, --bits 8):"
taskset -c "$one" "$quality" speeds "$photo" | sed 's/^/  /'
