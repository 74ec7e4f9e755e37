#!/usr/bin/env bash
# SDL only when a program sounds: the almanac on the X11 back end, painted and
# silent, has mapped neither SDL2 nor the sound libraries below it, nor does it
# name them among its libraries; the demo, once its Beep button is pressed, has
# opened the SDL module and SDL2 with it.
# sdl_only_when_sounding.sh PATH-TO-keldowan PATH-TO-w16demo
E2E_NAME=sdl-only-when-sounding
KELDOWAN=$1
DEMO=$2
. "$(dirname "$0")/e2e_lib.sh"

SOUND_LIBRARIES='libw16_sdl|libSDL2|libasound|libpulse'

needed=$(ldd "$KELDOWAN")
if grep -E "$SOUND_LIBRARIES" <<<"$needed"; then
  e2e_fail "keldowan is linked to the sound libraries above"
fi

export XDG_CONFIG_HOME="$E2E_WORK/config"
export W16_LOCAL_TIME=1994-03-14T09:30
e2e_start_screen
e2e_start_program "$KELDOWAN"
e2e_find_window "The Keldowan"
# Its first frame: the background in the Back colour.
e2e_wait_pixel $((WIN_X + 501)) $((WIN_Y + 320)) 008000 "first frame"
mapped=$(grep -E "$SOUND_LIBRARIES" "/proc/$PROGRAM_PID/maps" || true)
[ -z "$mapped" ] || e2e_fail "the silent almanac has mapped: $(awk '{print $6}' <<<"$mapped" | sort -u | tr '\n' ' ')"
kill "$PROGRAM_PID"
wait "$PROGRAM_PID" 2>/dev/null || true
PROGRAM_PID=

# With sound turned off, the beep opens nothing either.
e2e_start_program env W16_AUDIO=none "$DEMO"
e2e_find_window "Platform demo"
# The Beep button shows the focus the click gives it; a Tab after the click takes
# it away again, which shows that the click has been handled, beep and all.
BEEP="$((WIN_X + 20)) $((WIN_Y + 323)) 96 28"
shot=$(e2e_shot before-beep)
xdotool mousemove $((WIN_X + 67)) $((WIN_Y + 337)) click 1
shot=$(e2e_wait_picture changed "$shot" beep-focused $BEEP)
xdotool key Tab
e2e_wait_picture changed "$shot" beep-done $BEEP >/dev/null
e2e_still_running "after the beep with sound off"
grep -qE "$SOUND_LIBRARIES" "/proc/$PROGRAM_PID/maps" && e2e_fail "the demo opened the sound libraries with W16_AUDIO=none"
kill "$PROGRAM_PID"
wait "$PROGRAM_PID" 2>/dev/null || true
PROGRAM_PID=

# SDL's dummy sound device: the beep plays into it whether or not the machine has a sound card.
e2e_start_program env SDL_AUDIODRIVER=dummy "$DEMO"
e2e_find_window "Platform demo"
grep -q libSDL2 "/proc/$PROGRAM_PID/maps" && e2e_fail "the demo mapped SDL2 before it sounded"
# The loading is looked for once the click has been handled, as above: the
# button shows the focus it gave; a click sent before the window took input
# would otherwise be taken for a beep that loaded nothing.
shot=$(e2e_shot before-sounding-beep)
xdotool mousemove $((WIN_X + 67)) $((WIN_Y + 337)) click 1
e2e_wait_picture changed "$shot" sounding-beep-focused $BEEP >/dev/null
for _ in $(seq 50); do
  grep -q libSDL2 "/proc/$PROGRAM_PID/maps" && break
  sleep 0.1
done
for library in libw16_sdl libSDL2; do
  grep -q "$library" "/proc/$PROGRAM_PID/maps" || e2e_fail "the demo beeped without mapping $library"
done
e2e_still_running "after the beep"
exit 0
