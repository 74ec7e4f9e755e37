#!/usr/bin/env bash
# Every program's manual page formats without a warning as lintian runs it,
# gives mandb a whatis entry of the form "name - description", carries the
# sections a user looks for, and is headed with its own name in section 1.
#
#   man_pages_test.sh MAN-DIR NAME...
set -uo pipefail
man_dir=$1
shift
if ! command -v man >/dev/null 2>&1 || ! command -v lexgrog >/dev/null 2>&1; then
  echo "SKIP: man and lexgrog (Debian's man-db) are not installed"
  exit 77
fi

sections=("NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "ENVIRONMENT" "FILES" "EXIT STATUS" "EXAMPLES" "SEE ALSO")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for name in "$@"; do
  page="$man_dir/$name.1"
  if [ ! -f "$page" ]; then
    fail "$name: there is no $page"
    continue
  fi
  # lintian's own command and environment.
  warnings=$(cd "$man_dir" && env -i PATH="$PATH" LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=120 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: man says: $warnings"
  whatis=$(env -i PATH="$PATH" LC_ALL=C.UTF-8 lexgrog "$page" 2>&1)
  [[ $whatis == "$page: \"$name - "?*\" ]] || fail "$name: the whatis entry is \"$whatis\""
  title=$(grep -m 1 '^\.TH ' "$page")
  upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
  [[ $title == ".TH ${upper//-/\\-} 1 "* ]] || fail "$name: the title line is \"$title\""
  for section in "${sections[@]}"; do
    grep -qx "\.SH \"*$section\"*" "$page" || fail "$name: no $section section"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "PASS: $# manual pages format cleanly"
