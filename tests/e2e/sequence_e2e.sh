#!/usr/bin/env bash
# An image sequence aborted by the user: on a virtual screen, a left click with
# the right button held asks whether to abort the sequence; Yes closes the
# picture and starts nothing further, though its record names the next copy.
# sequence_e2e.sh PATH-TO-volmirex PATH-TO-w16mkview
source "$(dirname "$0")/e2e_lib.sh"
E2E_NAME=sequence-abort
viewer=$1
tool=$2
cd "$E2E_WORK"
mkdir in
# Names of their own: the chain test elsewhere in the suite may run copies at the
# same time, and processes are told apart by name.
for picture in aborted:red untouched:green; do
  ffmpeg -loglevel error -f lavfi -i "color=c=${picture#*:}:size=160x120" -frames:v 1 "in/${picture%%:*}.png"
done
# The first picture stays long enough to be clicked; the second would close at once.
printf 'aborted.png --title First --delay 60\nuntouched.png --title Second\n' >in/list
"$tool" --viewer "$viewer" --sequence in/list --out-dir out --close-after-delay --delay 1 --next ./finish >/dev/null \
  || e2e_fail "the sequence was not prepared"
printf '#!/bin/sh\necho finished >>finished.log\n' >out/finish
chmod 755 out/finish
# The next copy is only looked for by name: in its place, a stand-in whose first
# act is to say that it was started.
printf '#!/bin/sh\necho started >>started.log\n' >out/02-untouched
chmod 755 out/02-untouched

e2e_start_screen
cd out
e2e_start_program ./01-aborted
e2e_find_window First
xdotool mousemove $((WIN_X + WIN_W / 2)) $((WIN_Y + WIN_H / 2)) mousedown 3
xdotool click 1
e2e_find_window Message
xdotool mouseup 3
xdotool key Return
for _ in $(seq 100); do
  kill -0 "$PROGRAM_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$PROGRAM_PID" 2>/dev/null && e2e_fail "the first picture did not close on Yes"
PROGRAM_PID=
# A program the first copy started was running before the copy ended (WinExec
# returns once it has), so no waiting is needed: the stand-in is running now, or
# has written its line and gone (looked for in that order).
ps -eo stat=,comm= | awk '$1 !~ /^Z/ && $2 == "02-untouched" { found = 1 } END { exit !found }' \
  && e2e_fail "the next copy was started after the sequence was aborted"
[ ! -e started.log ] || e2e_fail "the next copy was started after the sequence was aborted"
[ ! -e finished.log ] || e2e_fail "the sequence ran on to its end after it was aborted"
echo "sequence: aborted after the first picture"
