#!/usr/bin/env bash
# The project's own setup disk installed for real on a virtual screen: quillix
# run from the disk, OK pressed, our progman started by it, the final message
# closed; then the files in a temporary home and the menu entries checked.
# quillix_e2e.sh PATH-TO-DISK
E2E_NAME=quillix-installs-the-disk
DISK=$1
. "$(dirname "$0")/e2e_lib.sh"

e2e_private_home

e2e_start_screen
cd "$DISK"
e2e_start_program ./quillix
e2e_find_window "Orrindale Application Setup"
e2e_shot main-box >/dev/null
# Enter presses OK: the script runs, Program Manager is started, and the final message shows.
xdotool key Return
e2e_find_window "Message"
e2e_shot message >/dev/null
xdotool key Return
e2e_expect_exit 0

[ -x "$HOME/orrindale/keldowan" ] || e2e_fail "the almanac was not installed"
cmp -s "$HOME/orrindale/keldowan" "$DISK/../disk-files/keldowan" || e2e_fail "the almanac was not expanded whole"
cmp -s "$HOME/orrindale/readme.txt" "$DISK/../disk-files/readme.txt" || e2e_fail "the documentation was not expanded whole"

entries=("$XDG_DATA_HOME"/applications/*.desktop)
[ "${#entries[@]}" -eq 2 ] || e2e_fail "${#entries[@]} menu entries, not 2"
for entry in "${entries[@]}"; do
  desktop-file-validate "$entry" || e2e_fail "$entry is not a valid desktop entry"
done
grep -q "^Exec=\"$HOME/orrindale/keldowan\"\$" "${entries[@]}" || e2e_fail "no entry runs the installed almanac: $(cat "${entries[@]}")"
grep -q "^Name=Documentation\$" "${entries[@]}" || e2e_fail "no Documentation entry"
grep -q "^Exec=\"xdg-open\" \"$HOME/orrindale/readme.txt\"\$" "${entries[@]}" \
  || e2e_fail "the documentation does not open in the desktop's program for it"
ls "$XDG_CONFIG_HOME"/menus/applications-merged/*.menu >/dev/null || e2e_fail "no menu folder for the group"
# Asked to exit, progman ends with the installer's run.
for _ in $(seq 50); do
  [ -z "$(ls -A "$XDG_RUNTIME_DIR/w16" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(ls -A "$XDG_RUNTIME_DIR/w16" 2>/dev/null)" ] || e2e_fail "a program is still listening: $(ls "$XDG_RUNTIME_DIR/w16")"
echo "installed: $(ls "$HOME/orrindale")"
