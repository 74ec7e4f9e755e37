#!/bin/sh
# keldowan-cli as a user runs it: what the environment and the streams decide
# (the width text is wrapped to, the exit status of a search that finds nothing).
#   cli_program_test.sh PATH-TO-keldowan-cli
set -u
cli=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The longest line of the day's texts, by the COLUMNS given (unset: 80 into a pipe).
longest() { awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }'; }
while IFS='|' read -r columns most; do
  if [ "$columns" = unset ]; then
    got=$(env -u COLUMNS "$cli" --day 2000-02-29 | longest)
  else
    got=$(COLUMNS=$columns "$cli" --day 2000-02-29 | longest)
  fi
  [ "$got" -le "$most" ] && [ "$got" -gt $((most - 15)) ] || fail "COLUMNS=$columns: longest line $got, wanted up to $most"
done <<'CASES'
unset|80
40|40
120|120
narrow|80
CASES

W16_LOCAL_TIME=1994-03-05T09:30 "$cli" --find 'navigium ISIS' >/dev/null 2>&1 || fail "--find of a present text exits $?"
out=$("$cli" --find 'no such thing' 2>/dev/null)
status=$?
[ "$status" -eq 1 ] && [ -z "$out" ] || fail "--find of an absent text exits $status with '$out'"
msg=$("$cli" --find 'no such thing' 2>&1 >/dev/null)
[ "$msg" = "keldowan-cli: no observance holds 'no such thing'" ] || fail "--find's message: $msg"
# Into a pipe today is bracketed, never an escape sequence.
W16_LOCAL_TIME=1994-03-05T09:30 "$cli" --month 1994-03 | grep -q '\[ 5\]' || fail "--month marks no today"
W16_LOCAL_TIME=1994-03-05T09:30 "$cli" --year 1994 | grep -q "$(printf '\033')" && fail "--year into a pipe has escapes"

[ "$failed" -eq 0 ] && echo "keldowan-cli: all cases hold"
exit "$failed"
