#!/usr/bin/env bash
# The almanac program on a real (virtual) screen, worked with xdotool:
# keldowan_e2e.sh SCENARIO PATH-TO-keldowan
#
# Scenarios: main-screen, calendar. The clock is pinned to Monday, 14 March 1994,
# 9:30, a festival day with a picture of its own.
E2E_NAME=$1
PROGRAM=$2
. "$(dirname "$0")/e2e_lib.sh"

GREEN=008000   # the Back colour
YELLOW=FFFF00  # the Text colour: festival days in the calendar

# Counts the pixels of one colour in a rectangle of a screenshot.
count_colour() {
  local shot=$1 x=$2 y=$3 w=$4 h=$5 colour=$6
  # The colour is marked first, then everything else goes black and the mark white.
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -fill "#010203" -opaque "#$colour" \
    -fill black +opaque "#010203" -fill white -opaque "#010203" -format '%[fx:int(mean*w*h+0.5)]' info:
}

day_text_shows() {
  local shot
  shot=$(e2e_shot clicked)
  [ "$(count_colour "$shot" $((KX + 520)) $((KY + 16)) 120 120 000000)" -gt 50 ]
}

calendar_gone() {
  ! xdotool search --name '^Calendar$' >/dev/null 2>&1
}

export XDG_CONFIG_HOME="$E2E_WORK/config"
export W16_LOCAL_TIME=1994-03-14T09:30
e2e_start_screen
e2e_start_program "$PROGRAM"
e2e_find_window "The Keldowan"
X=$WIN_X
Y=$WIN_Y
[ "$WIN_W" -eq 570 ] && [ "$WIN_H" -eq 397 ] || e2e_fail "the main screen is ${WIN_W}x${WIN_H}, not 570x397"
# The client area starts inside the one-pixel frame, below the 20-pixel caption.
CX=$((X + 1))
CY=$((Y + 20))

# The background is the Back colour; the picture panel at the bottom left holds a drawing.
e2e_wait_pixel $((CX + 500)) $((CY + 300)) $GREEN background
shot=$(e2e_shot main)
[ "$(e2e_pixel "$shot" $((CX + 1)) $((CY + 374)))" = "$GREEN" ] || e2e_fail "the picture panel is not the Back colour"
[ "$(e2e_dark "$shot" $((CX + 2)) $((CY + 376 - 152)) 150 150)" -gt 20 ] || e2e_fail "the picture panel shows no picture"
# The date at the top, in the Text colour.
[ "$(count_colour "$shot" $((CX + 200)) $((CY + 16)) 168 16 $YELLOW)" -gt 20 ] || e2e_fail "no date text at the top"

case "$E2E_NAME" in
main-screen)
  xdotool key alt+F4
  e2e_expect_exit 0
  [ -f "$XDG_CONFIG_HOME/KELDOWAN.INI" ] || e2e_fail "the settings were not saved at the end"
  ;;
calendar)
  # The system menu from its box, then Calendar: Restore, Move, Size, Minimize, Maximize,
  # a separator, Close, a separator, About, Setup and Calendar, 20 pixels a line.
  xdotool mousemove $((X + 10)) $((Y + 10)) click 1
  e2e_wait_pixel $((CX + 10)) $((CY + 30)) FFFFFF menu-open
  xdotool mousemove $((CX + 40)) $((CY + 1 + 20 * 5 + 8 + 20 + 8 + 20 * 2 + 10)) click 1
  e2e_find_window "Calendar"
  # Inside the dialog frame (4 pixels) and below the caption.
  KX=$((WIN_X + 4))
  KY=$((WIN_Y + 23))
  e2e_wait_pixel $((KX + 30)) $((KY + 30)) 808000 calendar-background
  before=$(e2e_shot calendar)
  # March 1994: the 14th is in row 2, column 1; its number is drawn in the Text colour.
  [ "$(count_colour "$before" $((KX + 71)) $((KY + 132)) 22 16 $YELLOW)" -gt 5 ] \
    || e2e_fail "the 14th is not drawn as a festival day"
  # The day text (black, the Other Text colour) is empty until a day is clicked.
  [ "$(count_colour "$before" $((KX + 520)) $((KY + 16)) 120 120 000000)" -lt 5 ] || e2e_fail "the day text is not empty at first"
  xdotool mousemove $((KX + 29 + 42 + 5)) $((KY + 90 + 32 + 5)) click 1
  e2e_wait_until "the clicked day's date and lore do not show" day_text_shows
  # OK closes the calendar; the main screen goes on.
  xdotool mousemove $((KX + 584 + 20)) $((KY + 376 + 12)) click 1
  e2e_wait_until "the calendar is still open after OK" calendar_gone
  e2e_still_running "after the calendar"
  e2e_find_window "The Keldowan"
  xdotool key alt+F4
  e2e_expect_exit 0
  ;;
*)
  e2e_fail "no scenario \"$E2E_NAME\""
  ;;
esac
echo "PASS: $E2E_NAME"
