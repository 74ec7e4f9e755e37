#!/bin/sh
# A prepared viewer copy's hand-over to the next program, as the real program
# does it on the headless back end:
#   script-next   the next program is a script, which never says it is ready:
#                 the viewer ends right after starting it, not after the wait
#                 for a program of ours (W16_WINEXEC_WAIT_MS, 20 s here)
#   sigterm, sigint, sighup
#                 the signal ends the viewer in order (status 0) and starts no
#                 next copy; the next copy is one of ours, which a hand-over
#                 would have waited for, so it would be running by then
# hand_over_test.sh SCENARIO PATH-TO-volmirex PATH-TO-w16mkview WORK-DIR
set -eu
scenario=$1
viewer=$2
tool=$3
work=$4
rm -rf "$work"
mkdir -p "$work/in"
cd "$work"
fail() { echo "FAIL: $scenario: $*" >&2; exit 1; }
ms() { echo $(( $(date +%s%N) / 1000000 )); }
# The processes started from this folder with this name: a started copy keeps
# the current directory, and another run of the suite has another one.
ours() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/cwd" 2>/dev/null)" = "$PWD" ] || continue
    [ "$(cat "$proc/comm" 2>/dev/null)" = "$1" ] || continue
    state=$(sed 's/.*) //' "$proc/stat" 2>/dev/null | cut -c1)
    [ "$state" = Z ] || echo "${proc#/proc/}"
  done
}
cleanup() {
  for pid in $(ours 01-first) $(ours 02-second) $(cat "$work/out/linger.pid" 2>/dev/null); do
    kill -9 "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

for picture in first:red second:blue; do
  ffmpeg -loglevel error -f lavfi -i "color=c=${picture#*:}:size=64x48" -frames:v 1 "in/${picture%%:*}.png"
done
export W16_BACKEND=headless
export W16_WINEXEC_WAIT_MS=20000

case $scenario in
script-next)
  printf 'first.png --delay 0\n' >in/list
  "$tool" --viewer "$viewer" --sequence in/list --out-dir out --close-after-delay --next ./linger >/dev/null \
    || fail "the copy was not prepared"
  printf '#!/bin/sh\necho $$ >linger.pid.part && mv linger.pid.part linger.pid\nexec sleep 60\n' >out/linger
  chmod 755 out/linger
  cd out
  start=$(ms)
  status=0
  timeout 30 ./01-first >viewer.log 2>&1 || status=$?
  took=$(( $(ms) - start ))
  [ "$status" -eq 0 ] || fail "the viewer ended with status $status: $(cat viewer.log)"
  # It closes on its first tick, a second after its start; the script costs no wait.
  [ "$took" -lt 8000 ] || fail "the viewer took $took ms, waiting for a script that never says it is ready"
  for _ in $(seq 500); do
    [ -s linger.pid ] && break
    sleep 0.02
  done
  [ -s linger.pid ] || fail "the script was not started"
  kill -0 "$(cat linger.pid)" || fail "the script has ended"
  echo "hand-over to a script: the viewer ended after $took ms"
  ;;
sigterm | sigint | sighup)
  case $scenario in
  sigterm) signal=TERM number=15 ;;
  sigint) signal=INT number=2 ;;
  sighup) signal=HUP number=1 ;;
  esac
  printf 'first.png --delay 60\nsecond.png --delay 60\n' >in/list
  "$tool" --viewer "$viewer" --sequence in/list --out-dir out --close-after-delay >/dev/null \
    || fail "the sequence was not prepared"
  cd out
  # A shell's background job starts with SIGINT ignored, which the viewer
  # leaves ignored; a terminal's Ctrl+C reaches a foreground program that has it.
  env --default-signal="$signal" ./01-first >viewer.log 2>&1 &
  pid=$!
  # The signal must come once the viewer handles it, or it would simply die of it.
  mask=$(printf '%x' $(( 1 << (number - 1) )))
  for _ in $(seq 500); do
    caught=$(sed -n 's/^SigCgt:\t*//p' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$caught" ] && [ $(( 0x$caught & 0x$mask )) -ne 0 ] && break
    sleep 0.02
  done
  [ $(( 0x${caught:-0} & 0x$mask )) -ne 0 ] || fail "the viewer never came to handle SIG$signal"
  kill -s "$signal" "$pid"
  # Our child: once it has ended it is a zombie, or already reaped by the shell,
  # which keeps its status for the wait below.
  ended() { [ ! -e "/proc/$pid" ] || [ "$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)" = Z ]; }
  for _ in $(seq 750); do
    ended && break
    sleep 0.02
  done
  ended || fail "the viewer did not end within 15 seconds of SIG$signal"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the viewer ended with status $status, not in order: $(cat viewer.log)"
  [ -z "$(ours 02-second)" ] || fail "SIG$signal started the next copy"
  echo "SIG$signal: the viewer ended in order and started nothing"
  ;;
*)
  fail "no such scenario"
  ;;
esac
