#!/usr/bin/env bash
# The programs as a window manager sees them, on a bare screen and under one
# (W16_E2E_WM): window_manager_e2e.sh SCENARIO PATH-TO-keldowan PATH-TO-w16demo PATH-TO-progman
#   [PATH-TO-volmirex PATH-TO-w16mkview]
#
# Scenarios:
#   modal-owner-raised  the almanac's calendar open, its owner raised as a task
#                       bar does: the calendar stays above it (under a window
#                       manager), and a press on the owner, wherever the
#                       calendar lies beneath, beeps and leaves the calendar as it was
#   properties          what each kind of window says of itself: owner, type,
#                       states, size hints, WM_HINTS and its group, the user
#                       time, the protocols; and the ping answered (not while
#                       the program is stopped)
#   imposed-size        a size given from outside: a fixed window keeps its own
#                       and shows the desktop colour around it (or the window
#                       manager holds it to its hints); a sizing frame follows
#   focus-settles       two windows of one program, one over the other, under a
#                       pointer that stays put: the focus rests on one of them
E2E_NAME=wm-$1
SCENARIO=$1
KELDOWAN=$2
DEMO=$3
PROGMAN=$4
VIEWER=${5:-}
MKVIEW=${6:-}
. "$(dirname "$0")/e2e_lib.sh"
e2e_need xprop xwininfo "$W16_X11_PING"
[ -z "${W16_E2E_WM:-}" ] || e2e_need wmctrl

DESKTOP=C0C0C0 # the desktop colour
OLIVE=808000   # the calendar's background
GREEN=008000   # the almanac's

export XDG_CONFIG_HOME="$E2E_WORK/config"
export XDG_DATA_HOME="$E2E_WORK/data"
export XDG_RUNTIME_DIR="$E2E_WORK/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export W16_LOCAL_TIME=2027-01-14T09:30
# The beep opens the sound module (at the first sound, not before), which shows it.
export SDL_AUDIODRIVER=dummy

# --- What xprop says ---------------------------------------------------------------

# The window WM_TRANSIENT_FOR names, as a number, or "none".
transient_for() {
  local id
  id=$(xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  if [ -n "$id" ]; then printf '%d\n' "$id"; else echo none; fi
}
window_type() {
  xprop -id "$1" -notype _NET_WM_WINDOW_TYPE | sed -n 's/^_NET_WM_WINDOW_TYPE = //p'
}
has_state() {
  xprop -id "$1" -notype _NET_WM_STATE | grep -qw "$2"
}
# "W by H" of the program-specified least or most size, or "none".
size_hint() {
  local got
  got=$(xprop -id "$1" WM_NORMAL_HINTS | sed -n "s/.*program specified $2 size: //p")
  echo "${got:-none}"
}

# Checks one window: TRANSIENT (a window id or none), TYPE, the states wanted
# (+ATOM) and not wanted (-ATOM), then the least and the most size.
expect_window() {
  local what=$1 id=$2 transient=$3 type=$4 states=$5 least=$6 most=$7 state
  [ "$(transient_for "$id")" = "$transient" ] \
    || e2e_fail "$what: transient for $(transient_for "$id"), not $transient"
  [ "$(window_type "$id")" = "_NET_WM_WINDOW_TYPE_$type" ] || e2e_fail "$what: of type $(window_type "$id"), not $type"
  for state in $states; do
    if [ "${state:0:1}" = + ]; then
      has_state "$id" "_NET_WM_STATE_${state:1}" || e2e_fail "$what: not ${state:1}: $(xprop -id "$id" _NET_WM_STATE)"
    else
      has_state "$id" "_NET_WM_STATE_${state:1}" && e2e_fail "$what: ${state:1}: $(xprop -id "$id" _NET_WM_STATE)"
    fi
  done
  [ "$(size_hint "$id" minimum)" = "$least" ] || e2e_fail "$what: least size $(size_hint "$id" minimum), not $least"
  [ "$(size_hint "$id" maximum)" = "$most" ] || e2e_fail "$what: most size $(size_hint "$id" maximum), not $most"
  echo "$what: as wanted"
}

# The group leader WM_HINTS names, as a number, or nothing.
group_leader() {
  local id
  id=$(xprop -id "$1" WM_HINTS | sed -n 's/.*window id # of group leader: \(0x[0-9a-f]*\).*/\1/p')
  [ -z "$id" ] || printf '%d\n' "$id"
}

# Checks what every window says to any window manager: it takes the keyboard
# when given it (the input hint, the focus model without WM_TAKE_FOCUS), the
# desktop's close and ping, and the ping answered. On the X11 back end besides:
# it starts in the normal state and belongs to the program's group, whose
# leader is a window never shown that bears the program's class.
expect_hints() {
  local what=$1 id=$2 hints protocols leader
  hints=$(xprop -id "$id" WM_HINTS)
  protocols=$(xprop -id "$id" -notype WM_PROTOCOLS)
  grep -q 'Client accepts input or input focus: True' <<<"$hints" || e2e_fail "$what: no input hint: $hints"
  grep -qw WM_DELETE_WINDOW <<<"$protocols" || e2e_fail "$what: no WM_DELETE_WINDOW: $protocols"
  grep -qw _NET_WM_PING <<<"$protocols" || e2e_fail "$what: no _NET_WM_PING: $protocols"
  "$W16_X11_PING" "$id" 5000 || e2e_fail "$what: the ping was not answered"
  [ "$W16_E2E_BACKEND" = x11 ] || return 0
  grep -qw WM_TAKE_FOCUS <<<"$protocols" && e2e_fail "$what: WM_TAKE_FOCUS: $protocols"
  grep -q 'Initial state is Normal State' <<<"$hints" || e2e_fail "$what: not to start normal: $hints"
  leader=$(group_leader "$id")
  [ -n "$leader" ] || e2e_fail "$what: no group: $hints"
  [ "$leader" != "$(printf '%d' "$id")" ] || e2e_fail "$what: its own group's leader"
  xwininfo -id "$leader" | grep -q 'Map State: IsUnMapped' || e2e_fail "$what: the group's leader is shown"
  [ "$(xprop -id "$leader" WM_CLASS)" = "$(xprop -id "$id" WM_CLASS)" ] \
    || e2e_fail "$what: the leader is $(xprop -id "$leader" WM_CLASS), the window $(xprop -id "$id" WM_CLASS)"
}

# --- The programs -------------------------------------------------------------------

pixel_is() {
  [ "$(e2e_pixel "$(e2e_shot "$1")" "$2" "$3")" = "$4" ]
}

# The pixels of a rectangle of a screenshot, as one checksum.
area_sum() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 rgb:- | md5sum
}

sound_module_open() {
  grep -q libw16_sdl "/proc/$PROGRAM_PID/maps"
}

# The almanac's main screen; sets MAIN, X, Y.
start_almanac() {
  # However long the test takes, the almanac must not close itself after its delay.
  e2e_start_program "$KELDOWAN" /NOTIMEOUT
  e2e_find_window "The Keldowan"
  MAIN=$WIN_ID
  X=$WIN_X
  Y=$WIN_Y
  e2e_wait_pixel $((X + 1 + 500)) $((Y + 20 + 300)) $GREEN almanac
}

# The calendar from the system menu (its box, then the eleventh line: Restore,
# Move, Size, Minimize, Maximize, a separator, Close, a separator, About, Setup,
# Calendar); sets CALENDAR, KX, KY (its window's corner).
open_calendar() {
  xdotool mousemove $((X + 10)) $((Y + 10)) click 1
  e2e_wait_pixel $((X + 11)) $((Y + 50)) FFFFFF menu-open
  xdotool mousemove $((X + 41)) $((Y + 20 + 1 + 20 * 5 + 8 + 20 + 8 + 20 * 2 + 10)) click 1
  e2e_find_window "Calendar"
  CALENDAR=$WIN_ID
  KX=$WIN_X
  KY=$WIN_Y
  e2e_wait_pixel $((KX + 34)) $((KY + 53)) $OLIVE calendar
}

close_calendar_and_end() {
  # OK, then the almanac closes with Alt+F4.
  xdotool mousemove $((KX + 4 + 584 + 20)) $((KY + 23 + 376 + 12)) click 1
  e2e_wait_until "the calendar did not close on OK" bash -c '! xdotool search --name "^Calendar\$" >/dev/null 2>&1'
  e2e_find_window "The Keldowan"
  xdotool key alt+F4
  e2e_expect_exit 0
}

case "$SCENARIO" in
modal-owner-raised)
  e2e_start_screen
  start_almanac
  open_calendar
  # Places in the calendar (658 x 437 with its frame), all over its owner (570 x 397,
  # 44 pixels right of and 20 below the calendar's corner): the page below the
  # year slider's thumb (ten years on), a stretch of background, the month.
  YEAR_X=$((KX + 330))
  YEAR_Y=$((KY + 155))
  BACK_X=$((KX + 517))
  BACK_Y=$((KY + 243))
  before=$(area_sum "$(e2e_shot calendar)" $((KX + 20)) $((KY + 40)) 320 190)
  sound_module_open && [ "$W16_E2E_BACKEND" = x11 ] && e2e_fail "the sound module was open before anything sounded"
  if [ -n "${W16_E2E_WM:-}" ]; then
    # As a task bar does: the owner asked to be the active window.
    wmctrl -i -a "$MAIN"
    sleep 0.5
    pixel_is raised "$BACK_X" "$BACK_Y" $OLIVE || e2e_fail "the owner was raised over its modal calendar"
    # Nothing of the owner shows: the press comes to its native window from outside.
    xdotool mousemove "$YEAR_X" "$YEAR_Y"
    xdotool click --window "$MAIN" 1
  else
    # Nobody keeps the calendar above: the owner is raised over it and pressed where it shows.
    xdotool windowraise "$MAIN"
    e2e_wait_until "the owner was not raised" pixel_is raised "$BACK_X" "$BACK_Y" $GREEN
    xdotool mousemove "$YEAR_X" "$YEAR_Y" click 1
  fi
  # The platform's answer: the beep, and the calendar brought forward.
  e2e_wait_until "the calendar was not brought above its owner" pixel_is pressed "$BACK_X" "$BACK_Y" $OLIVE
  if [ "$W16_E2E_BACKEND" = x11 ]; then
    e2e_wait_until "the press on the disabled owner did not beep" sound_module_open
  fi
  sleep 0.3
  after=$(area_sum "$(e2e_shot after)" $((KX + 20)) $((KY + 40)) 320 190)
  [ "$after" = "$before" ] || e2e_fail "the press on the owner changed the calendar"
  close_calendar_and_end
  ;;
properties)
  e2e_start_screen
  start_almanac
  # A program's main window: its own task-bar entry, one size.
  expect_window "the almanac" "$MAIN" none NORMAL "-MODAL -SKIP_TASKBAR" "570 by 397" "570 by 397"
  expect_hints "the almanac" "$MAIN"
  # A program stopped in its work does not answer; going on, it does.
  kill -STOP "$PROGRAM_PID"
  "$W16_X11_PING" "$MAIN" 300 && e2e_fail "a stopped almanac answered the ping"
  kill -CONT "$PROGRAM_PID"
  "$W16_X11_PING" "$MAIN" 5000 || e2e_fail "the almanac did not answer the ping once going again"
  # A menu: above its owner, no task-bar entry, left alone by the window manager.
  xdotool mousemove $((X + 10)) $((Y + 10)) click 1
  e2e_wait_pixel $((X + 11)) $((Y + 50)) FFFFFF menu-open
  menu=
  for id in $(xdotool search --onlyvisible --pid "$PROGRAM_PID"); do
    [ "$(window_type "$id")" = _NET_WM_WINDOW_TYPE_POPUP_MENU ] && menu=$id
  done
  [ -n "$menu" ] || e2e_fail "the open system menu is no window of the popup-menu type"
  xwininfo -id "$menu" | grep -q 'Override Redirect State: yes' || e2e_fail "the menu is managed by the window manager"
  [ "$(transient_for "$menu")" = "$(printf '%d' "$MAIN")" ] || e2e_fail "the menu is not transient for the almanac"
  has_state "$menu" _NET_WM_STATE_SKIP_TASKBAR || e2e_fail "the menu has a task-bar entry"
  xdotool key Escape
  e2e_wait_until "the menu did not close on Escape" bash -c "! xwininfo -id $menu | grep -q IsViewable"
  # Two presses on the system box within the double-click time close the window.
  sleep 0.6
  # A dialog its owner waits on: transient for it, modal, no task-bar entry of its own.
  open_calendar
  expect_window "the calendar" "$CALENDAR" "$(printf '%d' "$MAIN")" DIALOG "+MODAL +SKIP_TASKBAR" \
    "658 by 437" "658 by 437"
  expect_hints "the calendar" "$CALENDAR"
  if [ "$W16_E2E_BACKEND" = x11 ]; then
    [ "$(group_leader "$CALENDAR")" = "$(group_leader "$MAIN")" ] || e2e_fail "the calendar is not in the almanac's group"
    # The time of the user's last press, for a window manager to see the calendar
    # was asked for: the press in the almanac's menu that opened it, after the
    # last in the almanac itself. Nobody else reads it, so a bare screen is not told.
    main_time=$(xprop -id "$MAIN" -notype _NET_WM_USER_TIME | sed -n 's/^_NET_WM_USER_TIME = //p')
    calendar_time=$(xprop -id "$CALENDAR" -notype _NET_WM_USER_TIME | sed -n 's/^_NET_WM_USER_TIME = //p')
    if [ -n "${W16_E2E_WM:-}" ]; then
      [ -n "$main_time" ] && [ "$main_time" != 0 ] || e2e_fail "no user time on the almanac after presses in it"
      [ -n "$calendar_time" ] && [ "$calendar_time" -gt "$main_time" ] \
        || e2e_fail "the calendar's user time is \"$calendar_time\", not after the last press in the almanac ($main_time)"
    else
      [ -z "$main_time$calendar_time" ] || e2e_fail "user times on a bare screen: $main_time, $calendar_time"
    fi
  fi
  close_calendar_and_end
  # A dialog box that is its program's main window.
  e2e_start_program "$DEMO"
  e2e_find_window "Platform demo"
  expect_window "the demo's dialog box" "$WIN_ID" none NORMAL "-MODAL -SKIP_TASKBAR" "528 by 367" "528 by 367"
  expect_hints "the demo's dialog box" "$WIN_ID"
  xdotool key Escape
  e2e_expect_exit 1
  # A sizing frame: the platform's least window, and no most.
  e2e_start_program "$PROGMAN"
  e2e_find_window "Program Manager"
  expect_window "Program Manager" "$WIN_ID" none NORMAL "-MODAL -SKIP_TASKBAR" "100 by 28" none
  kill "$PROGRAM_PID"
  e2e_expect_exit 0
  ;;
imposed-size)
  e2e_start_screen
  start_almanac
  date_before=$(area_sum "$(e2e_shot before)" $((X + 1)) $((Y + 20)) 568 60)
  # As a tiling window manager does to every window; or a tool, on a bare screen.
  if [ -n "${W16_E2E_WM:-}" ]; then
    wmctrl -i -r "$MAIN" -e 0,-1,-1,760,560
  else
    xdotool windowsize "$MAIN" 760 560
  fi
  if [ -n "${W16_E2E_WM:-}" ]; then
    sleep 0.5
    shot=$(e2e_shot imposed)
    eval "$(xdotool getwindowgeometry --shell "$MAIN" | sed -n 's/^\(WIDTH\|HEIGHT\)=/NOW_\1=/p')"
    # Its hints name one size, and the window manager holds it there.
    [ "${NOW_WIDTH}x${NOW_HEIGHT}" = 570x397 ] || e2e_fail "the window manager made the almanac ${NOW_WIDTH}x${NOW_HEIGHT}"
  else
    # The almanac keeps its size; the rest of the window shows the desktop colour.
    e2e_wait_until "the window beyond the almanac is not the desktop colour" \
      pixel_is imposed $((X + 759)) $((Y + 559)) $DESKTOP
    sleep 0.3
    shot=$(e2e_shot imposed)
    eval "$(xdotool getwindowgeometry --shell "$MAIN" | sed -n 's/^\(WIDTH\|HEIGHT\)=/NOW_\1=/p')"
    [ "${NOW_WIDTH}x${NOW_HEIGHT}" = 760x560 ] || e2e_fail "the window is ${NOW_WIDTH}x${NOW_HEIGHT}, not 760x560"
    for part in "$((X + 570)) $Y 190 560" "$X $((Y + 397)) 570 163"; do
      read -r px py pw ph <<<"$part"
      colours=$(convert "$shot" -crop "${pw}x${ph}+${px}+${py}" +repage -format %k info:)
      corner=$(e2e_pixel "$shot" "$px" "$py")
      [ "$colours" -eq 1 ] && [ "$corner" = $DESKTOP ] \
        || e2e_fail "the window beyond the almanac at $part is not all the desktop colour ($colours colours, $corner)"
    done
  fi
  # No white anywhere the window reaches beyond the almanac's own picture.
  white=$(convert "$shot" -crop "190x560+$((X + 570))+$Y" +repage -fill black +opaque white -fill white -opaque white \
    -format '%[fx:int(mean*w*h+0.5)]' info:)
  [ "$white" -eq 0 ] || e2e_fail "$white white pixels right of the almanac"
  [ "$(area_sum "$shot" $((X + 1)) $((Y + 20)) 568 60)" = "$date_before" ] || e2e_fail "the almanac's picture changed"
  xdotool key alt+F4
  e2e_expect_exit 0
  # A sizing frame takes the size given and paints it whole: the caption reaches
  # the new right edge, the frame runs along the new bottom.
  e2e_start_program "$PROGMAN"
  e2e_find_window "Program Manager"
  PM=$WIN_ID
  PX=$WIN_X
  PY=$WIN_Y
  e2e_wait_pixel $((PX + 100)) $((PY + 10)) 000080 progman
  if [ -n "${W16_E2E_WM:-}" ]; then
    wmctrl -i -r "$PM" -e 0,-1,-1,900,600
  else
    xdotool windowsize "$PM" 900 600
  fi
  e2e_wait_until "Program Manager's caption does not reach its new width" pixel_is caption $((PX + 900 - 60)) $((PY + 10)) 000080
  shot=$(e2e_shot sized)
  eval "$(xdotool getwindowgeometry --shell "$PM" | sed -n 's/^\(WIDTH\|HEIGHT\)=/NOW_\1=/p')"
  [ "${NOW_WIDTH}x${NOW_HEIGHT}" = 900x600 ] || e2e_fail "Program Manager is ${NOW_WIDTH}x${NOW_HEIGHT}, not 900x600"
  # The outer line of the sizing frame, at the new bottom right.
  [ "$(e2e_pixel "$shot" $((PX + 899)) $((PY + 599)))" = 000000 ] || e2e_fail "no frame at the new bottom right corner"
  [ "$(e2e_pixel "$shot" $((PX + 450)) $((PY + 599)))" = 000000 ] || e2e_fail "no frame along the new bottom"
  kill "$PROGRAM_PID"
  e2e_expect_exit 0
  ;;
focus-settles)
  [ -n "$MKVIEW" ] || e2e_fail "focus-settles needs volmirex and w16mkview"
  e2e_need ffmpeg
  # A picture that plays its movie at the start, in a window of its own over the
  # picture's middle.
  mkdir "$E2E_WORK/in"
  ffmpeg -loglevel error -f lavfi -i "color=c=green:size=480x360" -frames:v 1 "$E2E_WORK/in/still.png"
  ffmpeg -loglevel error -f lavfi -i "color=c=red:size=320x240:rate=10:duration=20" -c:v mjpeg -q:v 3 \
    -pix_fmt yuvj420p "$E2E_WORK/in/film.avi"
  printf 'still.png film.avi --title Still\n' >"$E2E_WORK/in/list"
  "$MKVIEW" --viewer "$VIEWER" --sequence "$E2E_WORK/in/list" --out-dir "$E2E_WORK/out" --close-after-delay \
    --delay 60 --play-at-start >/dev/null || e2e_fail "the copy was not prepared"
  e2e_start_screen
  # Over both windows, and still from here on.
  xdotool mousemove 512 384
  cd "$E2E_WORK/out"
  e2e_start_program ./01-still
  e2e_wait_until "the picture did not show" bash -c 'xdotool search --onlyvisible --name "^Still\$" >/dev/null'
  e2e_wait_until "the movie did not show" bash -c 'xdotool search --onlyvisible --name "^01-still.avi\$" >/dev/null'
  sleep 1
  active=()
  for _ in $(seq 10); do
    active+=("$(xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# //p')")
    sleep 0.1
  done
  [ "$(printf '%s\n' "${active[@]}" | sort -u | wc -l)" -eq 1 ] \
    || e2e_fail "the focus goes back and forth: ${active[*]}"
  e2e_still_running "with both windows shown"
  kill "$PROGRAM_PID"
  e2e_expect_exit 0
  ;;
*)
  e2e_fail "no scenario \"$SCENARIO\""
  ;;
esac
echo "PASS: $E2E_NAME"
