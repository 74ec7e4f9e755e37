#!/usr/bin/env bash
# A keyboard layout changed while the program runs is followed: the installer's
# destination field gets a 2 typed under us, then the key that gives é under fr
# (the same key), then 3 under us again; the installed folder's name shows what
# the program made of each key. A program reading its first map still would
# make the second key a 2 and the third a quotation mark.
# keyboard_layout_e2e.sh PATH-TO-DISK
E2E_NAME=keyboard-layout
DISK=$1
. "$(dirname "$0")/e2e_lib.sh"
e2e_need setxkbmap

e2e_private_home

e2e_start_screen
setxkbmap us
cd "$DISK"
e2e_start_program ./quillix
e2e_find_window "Orrindale Application Setup"
# The field holds the destination, selected: to its end, then the keys. xdotool
# reads the map as it starts, so each key is the one the layout of the moment
# has its character on, with no modifier.
# Each key is drawn in the field before the layout changes again.
FIELD="$((WIN_X + 4 + 184)) $((WIN_Y + 23 + 48)) 264 24"
shot=$(e2e_shot start)
xdotool key End 2
shot=$(e2e_wait_picture changed "$shot" two $FIELD)
setxkbmap fr
xdotool key eacute
shot=$(e2e_wait_picture changed "$shot" e-acute $FIELD)
setxkbmap us
xdotool key 3
e2e_wait_picture changed "$shot" three $FIELD >/dev/null
xdotool key Return
e2e_find_window "Message"
xdotool key Return
e2e_expect_exit 0

installed=$(ls "$HOME" | grep '^orrindale' || true)
[ "$installed" = "orrindale2é3" ] || e2e_fail "installed into \"$installed\", not \"orrindale2é3\""
[ -x "$HOME/orrindale2é3/keldowan" ] || e2e_fail "the almanac was not installed"
echo "PASS: $E2E_NAME"
