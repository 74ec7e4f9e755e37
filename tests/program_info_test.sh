#!/usr/bin/env bash
# Every program answers --help and --version on standard output with status 0,
# in an environment with no display, no back end chosen and no runtime
# directory, so that any attempt to open a window would end in the no-display
# message and status 1. Each program's control run shows that the environment
# really has no display and that other arguments still reach the program.
#
#   program_info_test.sh VERSION MAN-DIR NAME=PATH...
set -uo pipefail
version=$1
man_dir=$2
shift 2
declare -A path
for pair in "$@"; do
  path[${pair%%=*}]=${pair#*=}
done

# name | control arguments | its exit status | what it says on standard error
cases=(
  "keldowan     | /NOTIMEOUT   | 1 | no display"
  "quillix      |              | 1 | no display"
  "progman      |              | 1 | no display"
  "volmirex     | --help extra | 1 | no display"
  "keldowan-cli | --bogus      | 2 | unknown option"
  "w16mkview    | --bogus      | 1 | unknown option"
  "w16mkdisk    | --bogus      | 1 | wants a value"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs a program in the bare environment: out, err and status land in $work.
run() {
  local home=$1
  shift
  env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 timeout 30 "$@" >"$work/out" 2>"$work/err"
  echo $? >"$work/status"
}

trim() {
  local text=$1
  text=${text#"${text%%[![:space:]]*}"}
  printf '%s' "${text%"${text##*[![:space:]]}"}"
}

for row in "${cases[@]}"; do
  IFS='|' read -r name control control_status control_says <<<"$row"
  name=$(trim "$name")
  control=$(trim "$control")
  control_status=$(trim "$control_status")
  control_says=$(trim "$control_says")
  program=${path[$name]:-}
  if [ -z "$program" ] || [ ! -x "$program" ]; then
    fail "$name: no program was given, or \"$program\" cannot be run"
    continue
  fi

  # Nothing may be written for an answer: no settings, no configuration folder.
  home="$work/home-$name"
  mkdir -p "$home"
  for option in --version --help; do
    run "$home" "$program" "$option"
    status=$(cat "$work/status")
    [ "$status" -eq 0 ] || fail "$name $option: status $status, not 0: $(cat "$work/err")"
    [ -s "$work/out" ] || fail "$name $option: nothing on standard output"
    [ ! -s "$work/err" ] || fail "$name $option: said on standard error: $(cat "$work/err")"
    if [ "$option" = --version ]; then
      [ "$(cat "$work/out")" = "$name $version" ] \
        || fail "$name --version: printed \"$(cat "$work/out")\", not \"$name $version\""
    else
      head -n 1 "$work/out" | grep -qiE "^usage: $name( |$)" \
        || fail "$name --help: the first line is not a usage of $name: $(head -n 1 "$work/out")"
      grep -q -- '--version' "$work/out" || fail "$name --help: --version is not listed"
      # The manual page describes every option the help lists.
      page="$man_dir/$name.1"
      for listed in $(grep -o -- '--[a-z][a-z-]*' "$work/out" | sort -u); do
        grep -qF -- "${listed//-/\\-}" "$page" || fail "$name: $page does not describe $listed"
      done
    fi
  done
  [ -z "$(ls -A "$home")" ] || fail "$name: --help or --version wrote into the home folder: $(ls -A "$home")"

  # The control: the same bare environment, arguments that are not an answer.
  read -r -a control_args <<<"$control"
  run "$work/control-home" "$program" "${control_args[@]}"
  status=$(cat "$work/status")
  [ "$status" -eq "$control_status" ] \
    || fail "$name ${control}: status $status, not $control_status: $(cat "$work/err")"
  grep -q -- "$control_says" "$work/err" \
    || fail "$name ${control}: standard error does not say \"$control_says\": $(cat "$work/err")"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "PASS: ${#cases[@]} programs answer --help and --version without a display"
