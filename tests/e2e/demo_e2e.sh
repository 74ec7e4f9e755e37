#!/usr/bin/env bash
# The demo program on a real (virtual) screen through each real back end, worked with
# xdotool as a person would: demo_e2e.sh SCENARIO PATH-TO-w16demo
#
# Scenarios: ok-after-typing, cancel-with-escape, tab-leaves-the-edit-field,
# system-menu-from-keys, system-menu-with-the-mouse.
# Places are offsets into the demo's dialog (528 x 367 pixels with its frame).
E2E_NAME=$1
DEMO=$2
. "$(dirname "$0")/e2e_lib.sh"

NAVY=000080
GREY=C0C0C0

e2e_start_screen
e2e_start_program "$DEMO"
e2e_find_window "Platform demo"
X=$WIN_X
Y=$WIN_Y
[ "$WIN_W" -eq 528 ] && [ "$WIN_H" -eq 367 ] || e2e_fail "the dialog is ${WIN_W}x${WIN_H}, not 528x367"

# The active caption is navy and the dialog's own brush is grey, once painted.
e2e_wait_pixel $((X + 40)) $((Y + 8)) $NAVY caption
e2e_wait_pixel $((X + 150)) $((Y + 290)) $GREY background

# The text of the Name field and of the line below the font list.
edit_dark() { e2e_dark "$1" $((X + 24)) $((Y + 182)) 210 18; }
note_dark() { e2e_dark "$1" $((X + 284)) $((Y + 266)) 228 18; }
# The rectangles of the Name field, the scroll bars' position line and the Beep
# button, for e2e_wait_picture.
EDIT="$((X + 24)) $((Y + 182)) 210 18"
POSITION="$((X + 20)) $((Y + 247)) 220 24"
BEEP="$((X + 20)) $((Y + 323)) 96 28"
typed_shows() { [ "$(edit_dark "$(e2e_shot typed)")" -gt 30 ]; }
note_shows() { [ "$(note_dark "$(e2e_shot about)")" -gt 30 ]; }

case "$E2E_NAME" in
ok-after-typing)
  before=$(e2e_shot before-typing)
  [ "$(edit_dark "$before")" -lt 10 ] || e2e_fail "the Name field is not empty at the start"
  xdotool type --delay 30 "hello world"
  e2e_wait_until "the typed text does not show in the Name field" typed_shows
  # Enter presses the default button, OK.
  xdotool key Return
  e2e_expect_exit 0
  ;;
cancel-with-escape)
  # The Beep button makes a sound where there is a sound card; here it must just not fail.
  before=$(e2e_shot before-beep)
  xdotool mousemove $((X + 67)) $((Y + 337)) click 1
  # The button takes the focus with the click, and shows it.
  e2e_wait_picture changed "$before" beep-focused $BEEP >/dev/null
  e2e_still_running "after Beep"
  xdotool key Escape
  e2e_expect_exit 1
  ;;
tab-leaves-the-edit-field)
  before=$(e2e_shot before-typing)
  xdotool type --delay 30 "abc"
  typed=$(e2e_wait_picture changed "$before" typed $EDIT)
  [ "$(edit_dark "$typed")" -gt 10 ] || e2e_fail "the typed text does not show in the Name field"
  # Tab takes the focus, and the caret with it, to the font list; the letters
  # then go there. A click on the vertical scroll bar's lower arrow after them
  # changes the position line, which shows that they have all been taken.
  xdotool key Tab
  tabbed=$(e2e_wait_picture changed "$typed" tabbed $EDIT)
  xdotool type --delay 30 "xyz"
  xdotool mousemove $((X + 261)) $((Y + 232)) click 1
  later=$(e2e_wait_picture changed "$tabbed" after-tab $POSITION)
  # The caret left with the focus; no text may have come since.
  [ "$(e2e_region "$later" $EDIT)" = "$(e2e_region "$tabbed" $EDIT)" ] || e2e_fail "text typed after Tab went into the Name field"
  xdotool key Escape
  e2e_expect_exit 1
  ;;
system-menu-from-keys)
  # Alt+Space opens the system menu, a letter chooses the program's own item,
  # and Alt+F4 closes the dialog as Cancel does.
  [ "$(note_dark "$(e2e_shot closed)")" -lt 10 ] || e2e_fail "the note line is not empty at the start"
  xdotool key alt+space
  e2e_wait_pixel $((X + 140)) $((Y + 50)) FFFFFF menu-open
  xdotool key a
  e2e_wait_until "choosing About from the system menu did not show its text" note_shows
  xdotool key alt+F4
  e2e_expect_exit 1
  ;;
system-menu-with-the-mouse)
  xdotool mousemove $((X + 12)) $((Y + 12)) click 1
  e2e_wait_pixel $((X + 140)) $((Y + 50)) FFFFFF menu-open
  # Close is the sixth line of the menu, below Restore, Move, Size, Minimize,
  # Maximize and a separator.
  xdotool mousemove $((X + 40)) $((Y + 141)) click 1
  e2e_expect_exit 1
  ;;
*)
  e2e_fail "no scenario \"$E2E_NAME\""
  ;;
esac
echo "PASS: $E2E_NAME"
