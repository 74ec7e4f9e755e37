#!/bin/sh
# An image sequence prepared by w16mkview runs unattended on the headless back
# end: three viewer copies that close after a second, each started by the one
# before once that one's window has closed, and the last handing over to a
# script that writes down that the sequence has ended. The second copy's name
# keeps the letters of its picture's: the record names it in Windows-1252, and
# the viewer finds it by its UTF-8 name.
# sequence_chain_test.sh PATH-TO-volmirex PATH-TO-w16mkview WORK-DIR
set -eu
viewer=$1
tool=$2
work=$3
rm -rf "$work"
mkdir -p "$work/in"
cd "$work"
work=$(pwd -P) # as /proc names a process's folder
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v ps >/dev/null || fail "ps is not installed (procps)"
# Whether a copy is running: a started copy is detached, and once it has ended
# it may stay a zombie until whoever adopted it reaps it.
# ps shows the bytes of a name beyond ASCII only in a UTF-8 locale, which C.UTF-8 always is.
# Only copies that run in this test's folder count: other runs of this test on
# the same machine start copies of the same names.
running() {
  for pid in $(LC_ALL=C.UTF-8 ps -eo pid=,stat=,comm= | awk -v name="$1" '$2 !~ /^Z/ && $3 == name { print $1 }'); do
    [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$work/out" ] && return 0
  done
  return 1
}

ffmpeg -loglevel error -f lavfi -i color=c=red:size=64x48 -frames:v 1 in/red.png
ffmpeg -loglevel error -f lavfi -i color=c=green:size=64x48 -frames:v 1 in/grün.png
ffmpeg -loglevel error -f lavfi -i color=c=blue:size=64x48 -frames:v 1 in/blue.png
printf 'red.png\ngrün.png\nblue.png\n' >in/list
"$tool" --viewer "$viewer" --sequence in/list --out-dir out --close-after-delay --delay 1 --next ./finish \
  >/dev/null || fail "the sequence was not prepared"
# What the last copy starts: proof that the sequence came to its end, once.
printf '#!/bin/sh\necho finished >>finished.log\n' >out/finish
chmod 755 out/finish

cd out
start=$(date +%s%N)
W16_BACKEND=headless ./01-red >viewer.log 2>&1 &
# The order in which the copies first appear, and when, in milliseconds from the start.
seen=""
: >appeared.log
for _ in $(seq 1500); do
  for name in 01-red 02-grün 03-blue; do
    case " $seen " in *" $name "*) continue ;; esac
    if running "$name"; then
      seen="$seen $name"
      echo "$name $(( ($(date +%s%N) - start) / 1000000 ))" >>appeared.log
    fi
  done
  [ -f finished.log ] && break
  sleep 0.02
done
[ -f finished.log ] || fail "the sequence did not come to its end within 30 seconds: $(cat appeared.log viewer.log)"
[ "$(echo $seen)" = "01-red 02-grün 03-blue" ] || fail "the copies appeared as \"$seen\""
# A copy closes on the second tick of its one-second countdown; the next cannot
# appear before that.
previous=0
while read -r name ms; do
  [ "$name" = 01-red ] || [ "$((ms - previous))" -ge 1500 ] || fail "$name appeared $((ms - previous)) ms after the one before"
  previous=$ms
done <appeared.log
sleep 1
[ "$(wc -l <finished.log)" -eq 1 ] || fail "the sequence ended $(wc -l <finished.log) times"
for name in 01-red 02-grün 03-blue; do
  ! running "$name" || fail "$name is still running after the sequence ended"
done
echo "sequence: $(tr '\n' ' ' <appeared.log)"
