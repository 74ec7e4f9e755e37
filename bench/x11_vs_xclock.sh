#!/usr/bin/env bash
# The almanac on the X11 back end against xclock, side by side on a private Xvfb:
# time from start to its first window mapped, and resident and proportional
# memory 2 s after start. Runs alternate (almanac, xclock, almanac, …) so that
# both see the same machine; medians and ratios are printed at the end.
#
#   bench/x11_vs_xclock.sh PATH-TO-keldowan [RUNS]    (RUNS: 15 unless given)
#
# BENCH_BACKEND=sdl measures the SDL back end instead, for comparison.
#
# The map is seen by asking the server every few milliseconds (xwininfo), which
# costs both sides alike; the numbers are for comparing, not absolute.
set -euo pipefail

PROGRAM=${1:?usage: $0 PATH-TO-keldowan [RUNS]}
RUNS=${2:-15}
for tool in Xvfb xclock xwininfo xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh, x11-apps)" >&2; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID=
CHILD=
cleanup() {
  [ -n "$CHILD" ] && kill "$CHILD" 2>/dev/null || true
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
  [ -s "$WORK/display" ] && DISPLAY=":$(head -n1 "$WORK/display")" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$WORK/display")"
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 1; }

# The almanac's settings and clock stay out of the user's own.
export XDG_CONFIG_HOME="$WORK/config"
export W16_LOCAL_TIME=1994-03-14T09:30
mkdir -p "$XDG_CONFIG_HOME"

now_us() { echo $(( $(date +%s%N) / 1000 )); }

# One run: starts the command, waits for a mapped window named $1, then samples
# memory 2 s after start; appends "map_ms rss_kb pss_kb" to file $2.
run_once() {
  local title=$1 out=$2
  shift 2
  local start mapped rss pss
  start=$(now_us)
  "$@" >/dev/null 2>&1 &
  CHILD=$!
  for _ in $(seq 2000); do
    if xwininfo -name "$title" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      break
    fi
    kill -0 "$CHILD" 2>/dev/null || { echo "$title ended before mapping" >&2; exit 1; }
  done
  mapped=$(now_us)
  while [ $(( $(now_us) - start )) -lt 2000000 ]; do sleep 0.05; done
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$CHILD/status")
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$CHILD/smaps_rollup")
  kill "$CHILD"
  wait "$CHILD" 2>/dev/null || true
  CHILD=
  echo "$(( (mapped - start) / 1000 )).$(( (mapped - start) % 1000 / 100 )) $rss $pss" >>"$out"
}

for i in $(seq "$RUNS"); do
  run_once "The Keldowan" "$WORK/almanac" env W16_BACKEND="${BENCH_BACKEND:-x11}" "$PROGRAM" /NOTIMEOUT
  run_once xclock "$WORK/xclock" xclock
  printf '.' >&2
done
echo >&2

median() { # column $1 of file $2
  awk -v c="$1" '{print $c}' "$2" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'
}

printf '%-24s %12s %12s %8s\n' "median of $RUNS runs" almanac xclock ratio
for spec in "1 start to map (ms)" "2 resident at 2 s (kB)" "3 proportional at 2 s (kB)"; do
  column=${spec%% *}
  name=${spec#* }
  a=$(median "$column" "$WORK/almanac")
  x=$(median "$column" "$WORK/xclock")
  printf '%-24s %12s %12s %8s\n' "$name" "$a" "$x" "$(awk -v a="$a" -v x="$x" 'BEGIN {printf "%.2f", x ? a / x : 0}')"
done
