#!/usr/bin/env bash
# The almanac program on a real (virtual) screen, worked with xdotool:
# keldowan_e2e.sh SCENARIO PATH-TO-keldowan
#
# Scenarios: main-screen, calendar, fifo-settings (a FIFO in the settings file's
# place: the almanac starts with its defaults and one SIGTERM ends it). The clock is pinned to Monday, 14 March 1994,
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

# The bounding box of the pixels of one colour in a rectangle of a screenshot, as
# WxH+X+Y from the rectangle's corner.
colour_box() {
  local shot=$1 x=$2 y=$3 w=$4 h=$5 colour=$6
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque "#$colour" -format '%@' info:
}

# Whether a box is the one expected, each number within a pixel (the face's
# rendering may differ that much between FreeType versions).
near_box() {
  local box=$1 w h x y
  IFS='x+' read -r w h x y <<<"$box"
  [ -n "$y" ] && (( (w - $2) ** 2 <= 1 && (h - $3) ** 2 <= 1 && (x - $4) ** 2 <= 1 && (y - $5) ** 2 <= 1 ))
}

# The calendar's grid, checked to the pixel in a screenshot kept in BEFORE; what is
# wrong in E2E_WHY.
calendar_drawn() {
  BEFORE=$(e2e_shot calendar)
  local corner box
  # The frame's corners are black; just outside them, and just inside, is the background.
  for corner in "16 16 -1" "503 16 1" "16 215 -1" "503 215 1"; do
    set -- $corner
    if [ "$(e2e_pixel "$BEFORE" $((KX + $1)) $((KY + $2)))" != 000000 ] \
      || [ "$(e2e_pixel "$BEFORE" $((KX + $1 + $3)) $((KY + $2 - 1)))" != 808000 ]; then
      E2E_WHY="no frame corner at ($1,$2)"
      return 1
    fi
  done
  if [ "$(e2e_pixel "$BEFORE" $((KX + 17)) $((KY + 17)))" != 808000 ]; then
    E2E_WHY="the frame is thicker than a line"
    return 1
  fi
  box=$(colour_box "$BEFORE" $((KX + 64)) $((KY + 120)) 50 20 $YELLOW)
  if ! near_box "$box" 15 10 13 5; then
    E2E_WHY="the 14th's festival yellow is at $box"
    return 1
  fi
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
if [ "$E2E_NAME" = fifo-settings ]; then
  mkdir -p "$XDG_CONFIG_HOME"
  mkfifo "$XDG_CONFIG_HOME/KELDOWAN.INI"
fi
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
  # The calendar has a one-pixel border, not a dialog frame: its client area starts
  # one pixel in, below the 20-pixel caption.
  KX=$((WIN_X + 1))
  KY=$((WIN_Y + 20))
  # The grid's black frame (8, 8 to 252, 108 in dialog units) to the pixel, and the
  # 14th of March 1994 (row 2, column 1) in the Text colour, right-aligned at the
  # column's edge (92) in the row's cell (122 to 138).
  e2e_wait_until "the calendar's grid is not where it belongs" calendar_drawn
  # The day text (black, the Other Text colour) is empty until a day is clicked.
  [ "$(count_colour "$BEFORE" $((KX + 520)) $((KY + 16)) 120 120 000000)" -lt 5 ] || e2e_fail "the day text is not empty at first"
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
fifo-settings)
  kill -TERM "$PROGRAM_PID"
  e2e_expect_exit 0
  [ -p "$XDG_CONFIG_HOME/KELDOWAN.INI" ] || e2e_fail "the FIFO was replaced at the end"
  ;;
*)
  e2e_fail "no scenario \"$E2E_NAME\""
  ;;
esac
echo "PASS: $E2E_NAME"
