#!/bin/sh
# obsgen refuses each broken limit of a month file, naming the file and line, and
# takes a month that meets every limit exactly.
#   obsgen_test.sh OBSGEN FIXTURE_DIR WORK_DIR
set -u
obsgen=$1 fixtures=$2 work=$3
mkdir -p "$work"
failures=0

# Runs obsgen with CASE as January and the plain month for the other eleven.
run() {
    set -- "$work/table.cpp" "$fixtures/$1.txt"
    for month in 2 3 4 5 6 7 8 9 10 11 12; do
        set -- "$@" "$fixtures/month.txt"
    done
    "$obsgen" "$@" 2>"$work/stderr"
}

# case | line obsgen must name | what it must say
while IFS='|' read -r name line message; do
    rm -f "$work/table.cpp"
    run "$name"
    status=$?
    said=$(cat "$work/stderr")
    if [ $status -ne 1 ]; then
        echo "FAIL $name: exit status $status, not 1 ($said)"
        failures=$((failures + 1))
    elif [ "$said" != "$fixtures/$name.txt:$line: $message" ]; then
        echo "FAIL $name: said \"$said\", not \"$fixtures/$name.txt:$line: $message\""
        failures=$((failures + 1))
    elif [ -e "$work/table.cpp" ]; then
        echo "FAIL $name: a table was written"
        failures=$((failures + 1))
    fi
done <<'CASES'
days-not-ascending|5|day 3 does not follow day 5
title-too-long|2|title of 128 bytes, more than 127
paragraph-too-long|2|paragraph of 325 bytes, more than 324
text-too-long|2|text of 402 bytes, more than 388
not-in-the-code-page|4|character outside Windows-1252 at column 5
CASES

if ! run at-the-limits || ! grep -q 'ObservanceText' "$work/table.cpp"; then
    echo "FAIL at-the-limits: refused or no table ($(cat "$work/stderr"))"
    failures=$((failures + 1))
fi
exit $((failures != 0))
