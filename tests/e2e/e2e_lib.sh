# The end-to-end tests' shared steps: a private virtual screen, the program under
# test on it, screenshots, pixels and the program's exit status. Sourced by the
# scenario scripts; every function fails the test with a message of its own.
#
# W16_E2E_BACKEND (sdl or x11) chooses the real back end, else the default.
# W16_E2E_WM=openbox runs Debian's openbox on the screen before the program
# starts, as a user's desktop would; unset, the screen has no window manager.

set -euo pipefail

E2E_WORK=$(mktemp -d)
XVFB_PID=
WM_PID=
PROGRAM_PID=

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_cleanup() {
  local status=$?
  if [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
    kill "$PROGRAM_PID" 2>/dev/null || true
  fi
  if [ "$status" -ne 0 ] && [ -n "${E2E_ARTIFACTS:-}" ]; then
    # The screenshots of a failed run stay behind for whoever looks into it.
    local keep="$E2E_ARTIFACTS/${E2E_NAME:-e2e}${W16_E2E_BACKEND:+-$W16_E2E_BACKEND}${W16_E2E_WM:+-$W16_E2E_WM}"
    mkdir -p "$keep"
    cp "$E2E_WORK"/*.png "$keep"/ 2>/dev/null || true
    cp "$E2E_WORK"/*.log "$keep"/ 2>/dev/null || true
    echo "screenshots kept in $keep" >&2
  fi
  if [ -n "$WM_PID" ]; then
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$E2E_WORK"
  exit "$status"
}
trap e2e_cleanup EXIT

e2e_need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 \
      || e2e_fail "$tool is not installed; scripts/deps.sh installs it (Xvfb, xdotool, x11-utils, imagemagick)"
  done
}

# A home of the test's own, with its configuration, data and runtime folders, for
# a program that installs or remembers something.
e2e_private_home() {
  export HOME="$E2E_WORK/home"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_DATA_HOME="$HOME/.local/share"
  export XDG_RUNTIME_DIR="$E2E_WORK/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Starts a virtual screen (E2E_SCREEN, else 1024x768x24) on a display number that Xvfb finds free itself, so
# that tests can run side by side, and waits until it answers. Without -noreset
# the server starts over when its last client leaves (the probe below), and a
# program that connects just then finds no display. Then the window manager, if
# the test is run under one.
e2e_start_screen() {
  e2e_need Xvfb xdotool xdpyinfo import convert
  local numberFile="$E2E_WORK/display"
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$numberFile" 2>"$E2E_WORK/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 100); do
    if [ -s "$numberFile" ]; then
      export DISPLAY=":$(head -n1 "$numberFile")"
      if xdpyinfo >/dev/null 2>&1; then
        e2e_start_window_manager
        return 0
      fi
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || e2e_fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
    sleep 0.1
  done
  e2e_fail "Xvfb did not answer within 10 seconds"
}

# The window manager W16_E2E_WM names, on the screen just started; returns once
# it manages new windows. Without one, nothing.
e2e_start_window_manager() {
  case "${W16_E2E_WM:-}" in
  "") return 0 ;;
  openbox) ;;
  *) e2e_fail "W16_E2E_WM=$W16_E2E_WM: the tests know only openbox" ;;
  esac
  e2e_need openbox xprop
  # Debian's configuration, as a user of openbox has it, but for Alt+Space: openbox
  # takes it for a window menu of its own, and the tests open the programs' system
  # menu with it (as such a user would once the key is given back to programs).
  sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$E2E_WORK/openbox-rc.xml"
  # Its session files and log in the test's own folder, not the user's cache.
  XDG_CACHE_HOME="$E2E_WORK/wm-cache" openbox --sm-disable --config-file "$E2E_WORK/openbox-rc.xml" \
    >"$E2E_WORK/wm.log" 2>&1 &
  WM_PID=$!
  # The supporting window names the manager once it has taken the screen's
  # management and will frame every window mapped from then on.
  local check
  for _ in $(seq 100); do
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    if [ -n "$check" ] && xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'; then
      return 0
    fi
    kill -0 "$WM_PID" 2>/dev/null || e2e_fail "openbox did not start: $(cat "$E2E_WORK/wm.log")"
    sleep 0.1
  done
  e2e_fail "openbox did not manage the screen within 10 seconds"
}

# Runs the program on the virtual screen with a real back end: W16_E2E_BACKEND
# (sdl or x11), else the default.
e2e_start_program() {
  env -u W16_BACKEND ${W16_E2E_BACKEND:+W16_BACKEND=$W16_E2E_BACKEND} "$@" >"$E2E_WORK/program.log" 2>&1 &
  PROGRAM_PID=$!
}

# Waits for the program's window with this title and sets WIN_X, WIN_Y, WIN_W, WIN_H.
# Only a window on the screen counts: a window manager maps a new window some
# time after the program asks, and it has its title before.
e2e_find_window() {
  local title=$1 id=
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    kill -0 "$PROGRAM_PID" 2>/dev/null || e2e_fail "the program ended before showing \"$title\": $(cat "$E2E_WORK/program.log")"
    sleep 0.1
  done
  [ -n "$id" ] || e2e_fail "no window \"$title\" within 10 seconds"
  WIN_ID=$id
  eval "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/WIN_\1=/p')"
  WIN_W=$WIN_WIDTH
  WIN_H=$WIN_HEIGHT
  # Keys go to the window with the input focus; a screen without a window manager
  # gives it to no one by itself.
  xdotool windowfocus --sync "$id"
}

# Takes a screenshot of the whole screen; prints its path.
e2e_shot() {
  # Numbered in the order taken; the count lives in a file, as callers run this in a subshell.
  local count path
  count=$(( $(cat "$E2E_WORK/shots" 2>/dev/null || echo 0) + 1 ))
  echo "$count" >"$E2E_WORK/shots"
  path="$E2E_WORK/$(printf '%02d' "$count")-$1.png"
  import -window root "$path"
  echo "$path"
}

# The colour of one pixel of a screenshot as RRGGBB (a shot of a 16-bit screen
# has 16 bits a channel).
e2e_pixel() {
  convert "$1" -depth 8 -format "%[hex:p{$2,$3}]" info: | tail -c 6
}

# Waits until a screen pixel has a colour (the program paints as it likes).
e2e_wait_pixel() {
  local x=$1 y=$2 want=$3 name=$4 shot got=
  for _ in $(seq 50); do
    shot=$(e2e_shot "$name")
    got=$(e2e_pixel "$shot" "$x" "$y")
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  e2e_fail "$name: pixel ($x,$y) is $got, not $want"
}

# A digest of the pixels of a rectangle of a screenshot, to compare with another.
e2e_region() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

# Waits, up to five seconds, until a rectangle of the screen differs from what it
# was in the screenshot BEFORE (with "changed") or is again what it was there
# (with "back"), and then holds still for one more shot: the program paints when
# it likes, and may paint a change in steps. Prints the settled shot's path.
# e2e_wait_picture changed|back BEFORE NAME X Y W H
e2e_wait_picture() {
  local want=$1 before=$2 name=$3 x=$4 y=$5 w=$6 h=$7 reference shot sum last=
  reference=$(e2e_region "$before" "$x" "$y" "$w" "$h")
  for _ in $(seq 50); do
    shot=$(e2e_shot "$name")
    sum=$(e2e_region "$shot" "$x" "$y" "$w" "$h")
    if { [ "$want" = changed ] && [ "$sum" != "$reference" ]; } || { [ "$want" = back ] && [ "$sum" = "$reference" ]; }; then
      if [ "$sum" = "$last" ]; then
        echo "$shot"
        return 0
      fi
      last=$sum
      continue
    fi
    last=
    sleep 0.1
  done
  if [ "$want" = changed ]; then
    e2e_fail "$name: the screen at ${w}x${h}+${x}+${y} did not change within five seconds"
  fi
  e2e_fail "$name: the screen at ${w}x${h}+${x}+${y} did not come back to what it was within five seconds"
}

# Waits until a command succeeds, taking up to five seconds (the program paints
# and the window manager acts when they like); fails the test with WHAT if not,
# and with what the command's last try put in E2E_WHY.
e2e_wait_until() {
  local what=$1
  shift
  E2E_WHY=
  for _ in $(seq 50); do
    "$@" && return 0
    sleep 0.1
  done
  e2e_fail "$what${E2E_WHY:+: $E2E_WHY}"
}

# The share of dark pixels (in thousandths) in a rectangle of a screenshot.
e2e_dark() {
  local shot=$1 x=$2 y=$3 w=$4 h=$5
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -threshold 50% -negate \
    -format '%[fx:int(mean*1000)]' info:
}

# Waits for the program to end and checks its exit status.
e2e_expect_exit() {
  local want=$1 status=0
  for _ in $(seq 100); do
    kill -0 "$PROGRAM_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$PROGRAM_PID" 2>/dev/null && e2e_fail "the program is still running after 10 seconds"
  wait "$PROGRAM_PID" || status=$?
  PROGRAM_PID=
  [ "$status" -eq "$want" ] || e2e_fail "the program ended with status $status, not $want: $(cat "$E2E_WORK/program.log")"
}

e2e_still_running() {
  kill -0 "$PROGRAM_PID" 2>/dev/null || e2e_fail "$1: the program has ended: $(cat "$E2E_WORK/program.log")"
}
