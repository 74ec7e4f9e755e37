#!/usr/bin/env bash
# Program Manager's window on a real screen: forty groups run past its bottom,
# the wheel scrolls them, End chooses the last, and Delete with Yes in the box
# that asks takes it away; the others stay.
# progman_window_e2e.sh PATH-TO-progman
E2E_NAME=progman-window
PROGMAN=$1
. "$(dirname "$0")/e2e_lib.sh"

e2e_private_home
state="$XDG_DATA_HOME/w16-progman/groups.ini"
mkdir -p "${state%/*}"
{
  echo "current="
  for g in $(seq 0 39); do
    printf '\n[group]\nname=Group %s\nshow=1\nslug=g%s\n' "$g" "$g"
  done
} >"$state"

e2e_start_screen
e2e_start_program "$PROGMAN"
e2e_find_window "Program Manager"
# The client area's middle: the first groups' captions at the start.
CX=$((WIN_X + WIN_W / 2))
CY=$((WIN_Y + WIN_H / 2))
xdotool mousemove "$CX" "$CY"
before=$(e2e_shot start)

# Three notches towards the user scroll the list up.
xdotool click --repeat 3 --delay 50 5
scrolled=$(e2e_wait_picture changed "$before" wheel "$((CX - 100))" "$((CY - 60))" 200 120)
xdotool click --repeat 3 --delay 50 4
e2e_wait_picture back "$before" wheel-back "$((CX - 100))" "$((CY - 60))" 200 120 >/dev/null
[ -n "$scrolled" ] || e2e_fail "no picture after the wheel"

xdotool key End
e2e_wait_picture changed "$before" end "$((CX - 100))" "$((CY - 60))" 200 120 >/dev/null
xdotool key Delete
e2e_find_window "Delete"
xdotool key Return
last_gone() {
  ! grep -q '^name=Group 39$' "$state" && grep -q '^name=Group 38$' "$state" && grep -q '^name=Group 0$' "$state"
}
e2e_wait_until "the last group was not the one deleted: $(grep -c '^name=' "$state") groups" last_gone
e2e_still_running "after the delete"
echo "the window scrolled to its last group and deleted it after asking"
