#!/usr/bin/env bash
# Dead keys on the X11 back end, in the almanac's setup box: a dead key and a
# letter that make a character of Windows-1252 (´ e → é) type it into the delay
# field; one that makes a character beyond it (ˇ e → ě) is refused with the
# beep, and the field stays as it was. The almanac sounds nothing else, so the
# beep is seen as the sound module's being opened (it is opened at the first
# sound and not before).
# dead_key_e2e.sh PATH-TO-keldowan
E2E_NAME=dead-key
PROGRAM=$1
. "$(dirname "$0")/e2e_lib.sh"

module_mapped() {
  grep -q libw16_sdl "/proc/$PROGRAM_PID/maps"
}

export XDG_CONFIG_HOME="$E2E_WORK/config"
export W16_LOCAL_TIME=1994-03-14T09:30
export SDL_AUDIODRIVER=dummy
e2e_start_screen
# The two dead keys get keys of their own before the program starts: xdotool
# would otherwise lend them a key for the moment of the press and take it back
# before the program has read the changed map.
xmodmap -e "keycode 248 = dead_acute" -e "keycode 249 = dead_caron"
e2e_start_program "$PROGRAM"
e2e_find_window "The Keldowan"
X=$WIN_X
Y=$WIN_Y
CX=$((X + 1))
CY=$((Y + 20))
e2e_wait_pixel $((CX + 500)) $((CY + 300)) 008000 background
# The system menu, then Setup: the line above Calendar.
xdotool mousemove $((X + 10)) $((Y + 10)) click 1
e2e_wait_pixel $((CX + 10)) $((CY + 30)) FFFFFF menu-open
xdotool mousemove $((CX + 40)) $((CY + 1 + 20 * 5 + 8 + 20 + 8 + 20 + 10)) click 1
e2e_find_window "Setup"
SX=$((WIN_X + 4))
SY=$((WIN_Y + 23))
# Into the delay field (108, 84 in dialog units, two pixels each), at the end of its
# text: done once its caret shows. Each step below waits for the field to change
# (or come back), so no shot is taken before the program has drawn the key.
FIELD="$((SX + 218)) $((SY + 170)) 52 20"
start=$(e2e_shot start)
xdotool mousemove $((SX + 216 + 50)) $((SY + 168 + 12)) click 1
xdotool key End
before=$(e2e_wait_picture changed "$start" before $FIELD)
module_mapped && e2e_fail "the sound module was opened before anything sounded"
# A plain e, to tell é from it, then taken back.
xdotool key e
plain=$(e2e_wait_picture changed "$before" plain $FIELD)
xdotool key BackSpace
e2e_wait_picture back "$before" taken-back $FIELD >/dev/null

xdotool key dead_acute e
typed=$(e2e_wait_picture changed "$before" acute $FIELD)
[ "$(e2e_region "$typed" $FIELD)" != "$(e2e_region "$plain" $FIELD)" ] || e2e_fail "´ e typed a plain e"
module_mapped && e2e_fail "´ e beeped"

xdotool key dead_caron e
e2e_wait_until "ˇ e did not beep" module_mapped
# A BackSpace takes back the last character typed: the é, when ˇ e typed nothing,
# and the field is as it was before; whatever ˇ e typed would stay instead.
xdotool key BackSpace
e2e_wait_picture back "$before" caron $FIELD >/dev/null
e2e_still_running "after the dead keys"
# The orderly end from outside, with the box still open.
kill -TERM "$PROGRAM_PID"
e2e_expect_exit 0
echo "PASS: $E2E_NAME"
