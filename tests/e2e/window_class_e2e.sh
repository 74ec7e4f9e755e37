#!/usr/bin/env bash
# What the desktop learns of a program's windows, read back with xprop: the
# window class it matches desktop entries and icons by, the process and machine
# the window belongs to, and the caption in UTF-8.
# window_class_e2e.sh SCENARIO PROGRAM [w16mkview]
#
# Scenarios: almanac (PROGRAM is keldowan: its main screen), prepared-copy
# (PROGRAM is volmirex, prepared by w16mkview into a copy named 02-green with a
# caption that Latin-1 cannot carry).
E2E_NAME=window-class-$1
SCENARIO=$1
PROGRAM=$2
TOOL=${3:-}
. "$(dirname "$0")/e2e_lib.sh"
e2e_need xprop

# One property of the window as xprop prints it after the "=" ("keldowan", "Keldowan").
# In a UTF-8 locale xprop prints UTF-8 text as it is, not as octal escapes.
property() {
  LC_ALL=C.UTF-8 xprop -id "$WIN_ID" "$1" | sed -n "s/^$1([A-Z0-9_]*) = //p"
}

# The type xprop names in brackets: STRING, UTF8_STRING, CARDINAL.
property_type() {
  LC_ALL=C.UTF-8 xprop -id "$WIN_ID" "$1" | sed -n "s/^$1(\([A-Z0-9_]*\)) = .*/\1/p"
}

expect_property() {
  local name=$1 type=$2 want=$3 got got_type
  got=$(property "$name")
  got_type=$(property_type "$name")
  [ "$got" = "$want" ] || e2e_fail "$name is [$got], not [$want]"
  [ "$got_type" = "$type" ] || e2e_fail "$name is of type [$got_type], not [$type]"
}

# Waits for a mapped window of the program's process; sets WIN_ID.
find_window_of_program() {
  local id=
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$PROGRAM_PID" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    kill -0 "$PROGRAM_PID" 2>/dev/null || e2e_fail "the program ended before showing a window: $(cat "$E2E_WORK/program.log")"
    sleep 0.1
  done
  [ -n "$id" ] || e2e_fail "the program showed no window within 10 seconds"
  WIN_ID=$id
}

export XDG_CONFIG_HOME="$E2E_WORK/config"
HOST=$(uname -n)

case "$SCENARIO" in
almanac)
  export W16_LOCAL_TIME=1994-03-14T09:30
  e2e_start_screen
  e2e_start_program "$PROGRAM"
  e2e_find_window "The Keldowan"
  expect_property WM_CLASS STRING '"keldowan", "Keldowan"'
  expect_property _NET_WM_PID CARDINAL "$PROGRAM_PID"
  expect_property WM_CLIENT_MACHINE STRING "\"$HOST\""
  expect_property _NET_WM_NAME UTF8_STRING '"The Keldowan"'
  expect_property WM_NAME STRING '"The Keldowan"'
  # A dialog belongs to the same program as its owner. The system menu from its
  # box, then About: Restore, Move, Size, Minimize, Maximize, a separator, Close,
  # a separator, About, 20 pixels a line below the caption.
  xdotool mousemove $((WIN_X + 10)) $((WIN_Y + 10)) click 1
  e2e_wait_pixel $((WIN_X + 11)) $((WIN_Y + 50)) FFFFFF menu-open
  xdotool mousemove $((WIN_X + 41)) $((WIN_Y + 20 + 1 + 20 * 5 + 8 + 20 + 8 + 10)) click 1
  e2e_find_window "About Keldowan"
  expect_property WM_CLASS STRING '"keldowan", "Keldowan"'
  expect_property _NET_WM_PID CARDINAL "$PROGRAM_PID"
  xdotool key Return
  e2e_find_window "The Keldowan"
  xdotool key alt+F4
  e2e_expect_exit 0
  ;;
prepared-copy)
  [ -n "$TOOL" ] || e2e_fail "prepared-copy needs w16mkview"
  cd "$E2E_WORK"
  convert -size 160x120 xc:green green.png
  # In the copy's record the caption is Windows-1252: the dash is 0x96, the euro
  # sign 0x80 and the u umlaut 0xFC.
  "$TOOL" --viewer "$PROGRAM" --out 02-green --title "Grün – 5 €" green.png >/dev/null \
    || e2e_fail "the copy was not prepared"
  e2e_start_screen
  e2e_start_program ./02-green
  find_window_of_program
  expect_property WM_CLASS STRING '"02-green", "02-green"'
  expect_property _NET_WM_PID CARDINAL "$PROGRAM_PID"
  expect_property WM_CLIENT_MACHINE STRING "\"$HOST\""
  expect_property _NET_WM_NAME UTF8_STRING '"Grün – 5 €"'
  # Latin-1 has neither the dash nor the euro sign: the older name is UTF-8 as
  # well, not a STRING of the wrong letters.
  expect_property WM_NAME UTF8_STRING '"Grün – 5 €"'
  kill "$PROGRAM_PID"
  wait "$PROGRAM_PID" 2>/dev/null || true
  PROGRAM_PID=
  ;;
*)
  e2e_fail "no scenario \"$SCENARIO\""
  ;;
esac
echo "PASS: $E2E_NAME"
