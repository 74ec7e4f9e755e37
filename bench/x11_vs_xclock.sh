#!/usr/bin/env bash
# The almanac on the X11 back end against xclock, side by side on a private Xvfb:
# time from start to its first window mapped, and resident and proportional
# memory 2 s after start; then how often each wakes up when idle; then, for the
# almanac alone, the time from a key press to the calendar on the screen. Runs
# alternate (almanac, xclock, almanac, …) so that both see the same machine;
# medians and ratios are printed at the end.
#
#   bench/x11_vs_xclock.sh PATH-TO-keldowan [RUNS]    (RUNS: 15 unless given)
#
# BENCH_BACKEND=sdl measures the SDL back end instead, for comparison.
# IDLE_RUNS (3) and IDLE_SECONDS (10) size the idle part.
# BENCH_KEY_LATENCY names the x11_key_latency program (bench/x11_key_latency.cpp),
# by default the one of the same build tree; without it the calendar is left out.
#
# The map is seen by asking the server every few milliseconds (xwininfo), which
# costs both sides alike; the numbers are for comparing, not absolute.
#
# First complete frame: paint_timer (bench/paint_timer.cpp, BENCH_PAINT_TIMER)
# starts the program and reads the centre of its window from the server until
# the finished picture's colour shows there: the almanac's background green
# (its first present carries the whole frame at once), and the black of
# xclock's hands, which meet at the centre of its face. It also tells when the
# server reported the first window mapped, a finer measure of the map than the
# polling above.
#
# The floor: first_frame_floor (bench/first_frame_floor.cpp, BENCH_FLOOR) links
# libxcb alone, maps a window of the almanac's main window's size (FLOOR_SIZE,
# "570 397") and fills it from its own pixels; the almanac's complete frame is
# also given as a multiple of it. The almanac's face cache is the run's own
# (XDG_CACHE_HOME below): the first run fills it, as a program's first start on
# a machine does, and the median is of starts that find it.
#
# Idle: the almanac shows its main screen, whose clock ticks every second, and
# xclock runs with -update 1. From 2 s after the map, the context switches of
# all the process's threads (voluntary and involuntary, /proc/PID/task/*/status)
# are counted for IDLE_SECONDS: every wakeup is at least one switch.
#
# Key to calendar: the system menu is opened with Alt+Space; then L (Ca&lendar)
# is sent through XTEST and the clock runs until the calendar's window shows its
# background, the 14th in the festival colour, the picture and the OK button
# (x11_key_latency reads them back from the server every 0.1 ms). That is what
# the user sees: the key's way to the program, the dialog's making and painting,
# and the pixels' way to the server. "first" is the first calendar of a fresh
# process, "again" the next one after OK (Return) has closed it.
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
export XDG_CACHE_HOME="$WORK/cache"
export W16_LOCAL_TIME=1994-03-14T09:30
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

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

wait_mapped() { # title
  for _ in $(seq 2000); do
    if xwininfo -name "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      return
    fi
    kill -0 "$CHILD" 2>/dev/null || { echo "$1 ended before mapping" >&2; exit 1; }
  done
  echo "$1 did not map" >&2
  exit 1
}

switches() { # pid: context switches of all its threads so far
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {s += $2} END {print s + 0}'
}

# One idle run: waits for a mapped window named $1, lets it settle for 2 s, then
# appends its wakeups per second over IDLE_SECONDS to file $2.
idle_once() {
  local title=$1 out=$2 before after
  shift 2
  "$@" >/dev/null 2>&1 &
  CHILD=$!
  wait_mapped "$title"
  sleep 2
  before=$(switches "$CHILD")
  sleep "$IDLE_SECONDS"
  after=$(switches "$CHILD")
  kill "$CHILD"
  wait "$CHILD" 2>/dev/null || true
  CHILD=
  awk -v n=$((after - before)) -v s="$IDLE_SECONDS" 'BEGIN {printf "%.1f\n", n / s}' >>"$out"
}

# The calendar in the almanac's own coordinates at scale 1 (its frame included),
# each with the colour it is painted in.
CALENDAR_SPOTS=(34,53,808000 80,145,FFFF00 21,300,000000 600,400,C0C0C0)

# One calendar run: a fresh almanac, its calendar opened twice; appends "first again" (ms) to $1.
calendar_once() {
  local out=$1 first again
  env W16_BACKEND="${BENCH_BACKEND:-x11}" W16_SCALE=1 "$PROGRAM" /NOTIMEOUT >/dev/null 2>&1 &
  CHILD=$!
  wait_mapped "The Keldowan"
  sleep 1
  first=$("$LATENCY_TOOL" --prepare alt+space l "${CALENDAR_SPOTS[@]}") || exit 1
  again=$("$LATENCY_TOOL" --prepare Return --prepare alt+space l "${CALENDAR_SPOTS[@]}") || exit 1
  kill "$CHILD"
  wait "$CHILD" 2>/dev/null || true
  CHILD=
  echo "$first $again" >>"$out"
}

FRAME_TOOL=${BENCH_PAINT_TIMER:-$(dirname "$PROGRAM")/../../bench/paint_timer}
FLOOR_TOOL=${BENCH_FLOOR:-$(dirname "$PROGRAM")/../../bench/first_frame_floor}
read -r FLOOR_WIDTH FLOOR_HEIGHT <<<"${FLOOR_SIZE:-570 397}"
IDLE_RUNS=${IDLE_RUNS:-3}
IDLE_SECONDS=${IDLE_SECONDS:-10}
LATENCY_TOOL=${BENCH_KEY_LATENCY:-$(dirname "$PROGRAM")/../../bench/x11_key_latency}

for i in $(seq "$RUNS"); do
  run_once "The Keldowan" "$WORK/almanac" env W16_BACKEND="${BENCH_BACKEND:-x11}" "$PROGRAM" /NOTIMEOUT
  run_once xclock "$WORK/xclock" xclock
  printf '.' >&2
done
echo >&2
if [ -x "$FRAME_TOOL" ]; then
  for i in $(seq "$RUNS"); do
    "$FRAME_TOOL" --map 008000 env W16_BACKEND="${BENCH_BACKEND:-x11}" W16_SCALE=1 "$PROGRAM" /NOTIMEOUT \
      >>"$WORK/almanac-frame"
    "$FRAME_TOOL" --map 000000 xclock >>"$WORK/xclock-frame" 2>/dev/null
    if [ -x "$FLOOR_TOOL" ]; then
      "$FRAME_TOOL" --map 008000 "$FLOOR_TOOL" "$FLOOR_WIDTH" "$FLOOR_HEIGHT" 008000 >>"$WORK/floor-frame"
    fi
    printf 'f' >&2
  done
  echo >&2
else
  echo "no $FRAME_TOOL: the first complete frame is left out" >&2
fi
for i in $(seq "$IDLE_RUNS"); do
  idle_once "The Keldowan" "$WORK/almanac-idle" env W16_BACKEND="${BENCH_BACKEND:-x11}" "$PROGRAM" /NOTIMEOUT
  idle_once xclock "$WORK/xclock-idle" xclock -update 1
  printf 'i' >&2
done
echo >&2
if [ -x "$LATENCY_TOOL" ]; then
  for i in $(seq "$RUNS"); do
    calendar_once "$WORK/calendar"
    printf 'c' >&2
  done
  echo >&2
else
  echo "no $LATENCY_TOOL (libxcb-xtest0-dev, scripts/deps.sh): the calendar is left out" >&2
fi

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
if [ -s "$WORK/almanac-frame" ]; then
  a=$(median 1 "$WORK/almanac-frame")
  x=$(median 1 "$WORK/xclock-frame")
  printf '%-24s %12s %12s %8s\n' "start to complete frame" "$a" "$x" "$(awk -v a="$a" -v x="$x" 'BEGIN {printf "%.2f", x ? a / x : 0}')"
  a=$(median 4 "$WORK/almanac-frame")
  x=$(median 4 "$WORK/xclock-frame")
  printf '%-24s %12s %12s %8s\n' "  of which to map" "$a" "$x" "$(awk -v a="$a" -v x="$x" 'BEGIN {printf "%.2f", x ? a / x : 0}')"
  if [ -s "$WORK/floor-frame" ]; then
    a=$(median 1 "$WORK/almanac-frame")
    f=$(median 1 "$WORK/floor-frame")
    printf '%-24s %12s %12s %8s\n' "complete frame vs floor" "$a" "$f" "$(awk -v a="$a" -v f="$f" 'BEGIN {printf "%.2f", f ? a / f : 0}')"
    printf '  (floor: bench/first_frame_floor, libxcb alone, %sx%s; goals: <= 0.5 of xclock, <= 3 of the floor)\n' \
      "$FLOOR_WIDTH" "$FLOOR_HEIGHT"
  fi
fi
a=$(median 1 "$WORK/almanac-idle")
x=$(median 1 "$WORK/xclock-idle")
printf '%-24s %12s %12s %8s\n' "idle wakeups per second" "$a" "$x" "$(awk -v a="$a" -v x="$x" 'BEGIN {printf "%.2f", x ? a / x : 0}')"
printf '  (median of %s idle runs of %s s)\n' "$IDLE_RUNS" "$IDLE_SECONDS"
if [ -s "$WORK/calendar" ]; then
  echo
  printf '%-24s %12s %12s %8s\n' "median of $RUNS runs" first again goal
  printf '%-24s %12s %12s %8s\n' "key to calendar (ms)" "$(median 1 "$WORK/calendar")" "$(median 2 "$WORK/calendar")" "< 8"
fi
