#!/usr/bin/env bash
# The almanac's orderly end when its session ends under it, on a virtual screen:
# keldowan_session_end_e2e.sh SCENARIO PATH-TO-keldowan
#
# Scenarios: display-killed (the X server dies), sigterm, sighup, sigint. Each
# must end the program once, with status 0, its settings saved.
E2E_NAME=$1
PROGRAM=$2
. "$(dirname "$0")/e2e_lib.sh"

export XDG_CONFIG_HOME="$E2E_WORK/config"
SETTINGS="$XDG_CONFIG_HOME/KELDOWAN.INI"
# The user's own settings, in a file only the user may read.
mkdir -p "$XDG_CONFIG_HOME"
printf 'BackRed = 7\r\n' >"$SETTINGS"
chmod 600 "$SETTINGS"
e2e_start_screen
# A shell starts a background job with Ctrl+C ignored, and the program keeps an
# ignored signal ignored (as under nohup); a terminal's foreground job has it.
e2e_start_program env --default-signal=INT "$PROGRAM" /NOTIMEOUT
e2e_find_window "The Keldowan"
grep -q '^;Keldowan' "$SETTINGS" && e2e_fail "the settings were saved before the end"

case $E2E_NAME in
  display-killed)
    kill -KILL "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
    ;;
  sigterm) kill -TERM "$PROGRAM_PID" ;;
  sighup) kill -HUP "$PROGRAM_PID" ;;
  sigint) kill -INT "$PROGRAM_PID" ;;
  *) e2e_fail "no scenario \"$E2E_NAME\"" ;;
esac

e2e_expect_exit 0
grep -q '^;Keldowan' "$SETTINGS" || e2e_fail "the settings were not saved: $(cat "$E2E_WORK/program.log")"
grep -q '^BackRed = 7' "$SETTINGS" || e2e_fail "the settings file lost the user's value: $(cat "$SETTINGS")"
grep -q '^DelayTime = ' "$SETTINGS" || e2e_fail "the settings file is not whole: $(cat "$SETTINGS")"
[ "$(stat -c %a "$SETTINGS")" = 600 ] || e2e_fail "the settings file is mode $(stat -c %a "$SETTINGS"), not 600"
if grep -qi 'double free\|AddressSanitizer\|runtime error' "$E2E_WORK/program.log"; then
  e2e_fail "the program's end was not clean: $(cat "$E2E_WORK/program.log")"
fi
