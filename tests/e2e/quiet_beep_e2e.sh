#!/usr/bin/env bash
# The beep on a machine without a sound card, through a real back end (its sound is SDL's) on a
# virtual screen: the demo's Beep button and a typed character beyond
# Windows-1252 beep, and nothing reaches standard error or standard output.
# quiet_beep_e2e.sh PATH-TO-w16demo
E2E_NAME=quiet-beep
DEMO=$1
. "$(dirname "$0")/e2e_lib.sh"

if [ -e /dev/snd ]; then
  echo "this machine has a sound card: the beep is heard, and its quiet failure cannot be seen here"
  exit 0
fi

e2e_start_screen
# SDL chooses its sound driver itself, as on a user's machine.
e2e_start_program env -u SDL_AUDIODRIVER "$DEMO"
e2e_find_window "Platform demo"
X=$WIN_X
Y=$WIN_Y
# The Beep button shows the focus the click gives it; a Tab after the other keys
# takes the focus away, which shows that they have all been handled.
BEEP="$((X + 20)) $((Y + 323)) 96 28"
shot=$(e2e_shot before-beep)
xdotool mousemove $((X + 67)) $((Y + 337)) click 1
shot=$(e2e_wait_picture changed "$shot" beep-focused $BEEP)
# xdotool reads the text in the locale's encoding, and a new machine's locale may be plain C.
LC_ALL=C.UTF-8 xdotool type --delay 50 "ł"
xdotool key Tab
e2e_wait_picture changed "$shot" beeps-done $BEEP >/dev/null
e2e_still_running "after the beeps"
xdotool key Escape
e2e_expect_exit 1
[ -s "$E2E_WORK/program.log" ] && e2e_fail "the beep wrote: $(head -c 400 "$E2E_WORK/program.log")"
exit 0
