#!/usr/bin/env bash
# One user with two desktop sessions at once, each on a virtual screen of its
# own and with a home of its own, and one runtime directory for both. Program
# Manager runs in the first; the setup disk installed in the second starts a
# Program Manager there and gives it the groups, and the first one's window
# stays; installed in the first, the groups go to the first one's.
# progman_sessions_e2e.sh PATH-TO-DISK
E2E_NAME=progman-sessions
DISK=$1
. "$(dirname "$0")/e2e_lib.sh"

export XDG_RUNTIME_DIR="$E2E_WORK/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
SOCKETS="$XDG_RUNTIME_DIR/w16"

XVFB_B_PID=
PROGMAN_A_PID=

# The programs of this test's runtime directory, by the process numbers their
# sockets carry ("pPID-SESSION.sock").
listening_pids() {
  local socket name
  for socket in "$SOCKETS"/p*.sock; do
    [ -e "$socket" ] || continue
    name=${socket##*/p}
    echo "${name%%-*}"
  done
}

sessions_cleanup() {
  local status=$? pid
  for pid in $(listening_pids); do
    kill "$pid" 2>/dev/null || true
  done
  if [ -n "$XVFB_B_PID" ]; then
    kill "$XVFB_B_PID" 2>/dev/null || true
    wait "$XVFB_B_PID" 2>/dev/null || true
  fi
  # The shared cleanup reads the status the script ended with.
  if [ "$status" -eq 0 ]; then
    e2e_cleanup
  else
    (exit "$status") || e2e_cleanup
  fi
}
trap sessions_cleanup EXIT

e2e_start_screen
DISPLAY_A=$DISPLAY

# The second session's screen, found free by Xvfb as the first was.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$E2E_WORK/display-b" 2>"$E2E_WORK/xvfb-b.log" &
XVFB_B_PID=$!
DISPLAY_B=
for _ in $(seq 100); do
  if [ -s "$E2E_WORK/display-b" ] && DISPLAY=":$(head -n1 "$E2E_WORK/display-b")" xdpyinfo >/dev/null 2>&1; then
    DISPLAY_B=":$(head -n1 "$E2E_WORK/display-b")"
    break
  fi
  kill -0 "$XVFB_B_PID" 2>/dev/null || e2e_fail "the second Xvfb did not start: $(cat "$E2E_WORK/xvfb-b.log")"
  sleep 0.1
done
[ -n "$DISPLAY_B" ] || e2e_fail "the second Xvfb did not answer within 10 seconds"

# Puts the shell in one session: its screen and its home.
enter_session() {
  local home="$E2E_WORK/home-$1"
  mkdir -p "$home"
  if [ "$1" = a ]; then export DISPLAY=$DISPLAY_A; else export DISPLAY=$DISPLAY_B; fi
  export HOME=$home
  export XDG_CONFIG_HOME="$home/.config"
  export XDG_DATA_HOME="$home/.local/share"
}

entries_of() {
  ls "$E2E_WORK/home-$1/.local/share/applications/"*.desktop 2>/dev/null || true
}

# Runs quillix from the disk in the current session and presses OK, then the final message's button.
install_from_disk() {
  # Started from the disk, which is its a: drive.
  cd "$DISK"
  e2e_start_program ./quillix
  cd - >/dev/null
  e2e_find_window "Orrindale Application Setup"
  xdotool key Return
  e2e_find_window "Message"
  xdotool key Return
  e2e_expect_exit 0
}

has_window() {
  DISPLAY=$1 xdotool search --name "^$2\$" >/dev/null 2>&1
}

# Session A: Program Manager is already running.
enter_session a
env -u W16_BACKEND ${W16_E2E_BACKEND:+W16_BACKEND=$W16_E2E_BACKEND} "$DISK/progman" >"$E2E_WORK/progman-a.log" 2>&1 &
PROGMAN_A_PID=$!
for _ in $(seq 100); do
  has_window "$DISPLAY_A" "Program Manager" && break
  kill -0 "$PROGMAN_A_PID" 2>/dev/null || e2e_fail "Program Manager ended: $(cat "$E2E_WORK/progman-a.log")"
  sleep 0.1
done
has_window "$DISPLAY_A" "Program Manager" || e2e_fail "no Program Manager on the first screen"

# Session B installs: a Program Manager of its own gets the groups.
enter_session b
install_from_disk
e2e_shot after-second-session >/dev/null
kill -0 "$PROGMAN_A_PID" 2>/dev/null || e2e_fail "the first session's Program Manager ended: $(cat "$E2E_WORK/progman-a.log")"
has_window "$DISPLAY_A" "Program Manager" || e2e_fail "the first session's Program Manager window is gone"
[ -z "$(entries_of a)" ] || e2e_fail "the second session's groups went to the first: $(entries_of a)"
b_entries=$(entries_of b)
[ "$(echo "$b_entries" | grep -c .)" -eq 2 ] || e2e_fail "the second session has these entries, not 2: $b_entries"
# shellcheck disable=SC2086
grep -q "^Exec=\"$E2E_WORK/home-b/orrindale/keldowan\"\$" $b_entries \
  || e2e_fail "no entry of the second session runs its almanac: $(cat $b_entries)"
# Asked to exit at the end of the run, the second session's Program Manager has gone.
for _ in $(seq 50); do
  [ "$(listening_pids)" = "$PROGMAN_A_PID" ] && break
  sleep 0.1
done
[ "$(listening_pids)" = "$PROGMAN_A_PID" ] || e2e_fail "listening now: $(ls "$SOCKETS"), not only the first Program Manager"

# Session A installs: its running Program Manager gets the groups and then ends.
enter_session a
install_from_disk
a_entries=$(entries_of a)
[ "$(echo "$a_entries" | grep -c .)" -eq 2 ] || e2e_fail "the first session has these entries, not 2: $a_entries"
# shellcheck disable=SC2086
grep -q "^Exec=\"$E2E_WORK/home-a/orrindale/keldowan\"\$" $a_entries \
  || e2e_fail "no entry of the first session runs its almanac: $(cat $a_entries)"
# shellcheck disable=SC2086
if grep -q "home-a" $b_entries; then e2e_fail "the first session's groups reached the second"; fi
for _ in $(seq 50); do
  kill -0 "$PROGMAN_A_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$PROGMAN_A_PID" 2>/dev/null && e2e_fail "the first session's Program Manager was not the one asked to exit"
wait "$PROGMAN_A_PID" || e2e_fail "the first session's Program Manager ended with a failure: $(cat "$E2E_WORK/progman-a.log")"
PROGMAN_A_PID=
[ -z "$(ls -A "$SOCKETS")" ] || e2e_fail "a program is still listening: $(ls "$SOCKETS")"
echo "each session's groups went to its own Program Manager"
